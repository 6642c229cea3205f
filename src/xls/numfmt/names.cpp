// Month and day names for the languages a [$-LCID] prefix can ask for.
#include "xls/numfmt/format_code.h"

namespace xls::numfmt::detail {
namespace {

using Names12 = const char16_t* const[12];
using Names7 = const char16_t* const[7];

// English (and every language without a table of its own).
Names12 kEnMonthsAbbr = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                         u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
// Entry 0 is January in this and the other month tables, so a month numbered 1 to 12 sits at its
// number less one: March, 3, is entry 2. An initializer list shorter than 12 would still compile
// and leave null pointers at the end.
Names12 kEnMonths = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                     u"July",    u"August",   u"September", u"October", u"November", u"December"};
// The day tables start at Sunday: entry 0 is Sunday and entry 6 Saturday. A table begun at Monday
// would show every day's name one off.
Names7 kEnDaysAbbr = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
Names7 kEnDays = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};

Names12 kDeMonthsAbbr = {u"Jan", u"Feb", u"M\u00e4r", u"Apr", u"Mai", u"Jun",
                         u"Jul", u"Aug", u"Sep",      u"Okt", u"Nov", u"Dez"};
Names12 kDeMonths = {u"Januar", u"Februar", u"M\u00e4rz", u"April",   u"Mai",      u"Juni",
                     u"Juli",   u"August",  u"September", u"Oktober", u"November", u"Dezember"};
Names7 kDeDaysAbbr = {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"};
Names7 kDeDays = {u"Sonntag", u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag"};

Names12 kFrMonthsAbbr = {u"janv.", u"f\u00e9vr.", u"mars",  u"avr.", u"mai",  u"juin",
                         u"juil.", u"ao\u00fbt",  u"sept.", u"oct.", u"nov.", u"d\u00e9c."};
Names12 kFrMonths = {u"janvier", u"f\u00e9vrier", u"mars",      u"avril",   u"mai",      u"juin",
                     u"juillet", u"ao\u00fbt",    u"septembre", u"octobre", u"novembre", u"d\u00e9cembre"};
Names7 kFrDaysAbbr = {u"dim.", u"lun.", u"mar.", u"mer.", u"jeu.", u"ven.", u"sam."};
Names7 kFrDays = {u"dimanche", u"lundi", u"mardi", u"mercredi", u"jeudi", u"vendredi", u"samedi"};

Names12 kEsMonthsAbbr = {u"ene", u"feb", u"mar", u"abr", u"may", u"jun",
                         u"jul", u"ago", u"sep", u"oct", u"nov", u"dic"};
Names12 kEsMonths = {u"enero", u"febrero", u"marzo",      u"abril",   u"mayo",      u"junio",
                     u"julio", u"agosto",  u"septiembre", u"octubre", u"noviembre", u"diciembre"};
Names7 kEsDaysAbbr = {u"dom", u"lun", u"mar", u"mi\u00e9", u"jue", u"vie", u"s\u00e1b"};
Names7 kEsDays = {u"domingo", u"lunes", u"martes", u"mi\u00e9rcoles", u"jueves", u"viernes", u"s\u00e1bado"};

Names12 kItMonthsAbbr = {u"gen", u"feb", u"mar", u"apr", u"mag", u"giu",
                         u"lug", u"ago", u"set", u"ott", u"nov", u"dic"};
Names12 kItMonths = {u"gennaio", u"febbraio", u"marzo",     u"aprile",  u"maggio",   u"giugno",
                     u"luglio",  u"agosto",   u"settembre", u"ottobre", u"novembre", u"dicembre"};
Names7 kItDaysAbbr = {u"dom", u"lun", u"mar", u"mer", u"gio", u"ven", u"sab"};
Names7 kItDays = {u"domenica",     u"luned\u00ec",  u"marted\u00ec", u"mercoled\u00ec",
                  u"gioved\u00ec", u"venerd\u00ec", u"sabato"};

// March is "mrt", which is not the start of "maart", so short names can't be had by cutting the
// full ones.
Names12 kNlMonthsAbbr = {u"jan", u"feb", u"mrt", u"apr", u"mei", u"jun",
                         u"jul", u"aug", u"sep", u"okt", u"nov", u"dec"};
Names12 kNlMonths = {u"januari", u"februari", u"maart",     u"april",   u"mei",      u"juni",
                     u"juli",    u"augustus", u"september", u"oktober", u"november", u"december"};
Names7 kNlDaysAbbr = {u"zo", u"ma", u"di", u"wo", u"do", u"vr", u"za"};
Names7 kNlDays = {u"zondag", u"maandag", u"dinsdag", u"woensdag", u"donderdag", u"vrijdag", u"zaterdag"};

Names12 kPtMonthsAbbr = {u"jan", u"fev", u"mar", u"abr", u"mai", u"jun",
                         u"jul", u"ago", u"set", u"out", u"nov", u"dez"};
Names12 kPtMonths = {u"janeiro", u"fevereiro", u"mar\u00e7o", u"abril",   u"maio",     u"junho",
                     u"julho",   u"agosto",    u"setembro",   u"outubro", u"novembro", u"dezembro"};
Names7 kPtDaysAbbr = {u"dom", u"seg", u"ter", u"qua", u"qui", u"sex", u"s\u00e1b"};
// The hyphen and "feira" belong to the full name. "segunda-feira", at 13 characters, is the
// longest day name in these tables.
Names7 kPtDays = {u"domingo",      u"segunda-feira", u"ter\u00e7a-feira", u"quarta-feira",
                  u"quinta-feira", u"sexta-feira",   u"s\u00e1bado"};

Names12 kSvMonthsAbbr = {u"jan", u"feb", u"mar", u"apr", u"maj", u"jun",
                         u"jul", u"aug", u"sep", u"okt", u"nov", u"dec"};
Names12 kSvMonths = {u"januari", u"februari", u"mars",      u"april",   u"maj",      u"juni",
                     u"juli",    u"augusti",  u"september", u"oktober", u"november", u"december"};
// Two letters here against three in the Danish table: the length of a short name varies by
// language and can't be assumed.
Names7 kSvDaysAbbr = {u"s\u00f6", u"m\u00e5", u"ti", u"on", u"to", u"fr", u"l\u00f6"};
Names7 kSvDays = {u"s\u00f6ndag", u"m\u00e5ndag", u"tisdag",     u"onsdag",
                  u"torsdag",     u"fredag",      u"l\u00f6rdag"};

Names12 kDaMonthsAbbr = {u"jan", u"feb", u"mar", u"apr", u"maj", u"jun",
                         u"jul", u"aug", u"sep", u"okt", u"nov", u"dec"};
Names12 kDaMonths = {u"januar", u"februar", u"marts",     u"april",   u"maj",      u"juni",
                     u"juli",   u"august",  u"september", u"oktober", u"november", u"december"};
Names7 kDaDaysAbbr = {u"s\u00f8n", u"man", u"tir", u"ons", u"tor", u"fre", u"l\u00f8r"};
Names7 kDaDays = {u"s\u00f8ndag", u"mandag", u"tirsdag", u"onsdag", u"torsdag", u"fredag", u"l\u00f8rdag"};

// The five months from March to July are whole words without a period; the others are cut and
// carry one.
Names12 kNoMonthsAbbr = {u"jan.", u"feb.", u"mars", u"april", u"mai",  u"juni",
                         u"juli", u"aug.", u"sep.", u"okt.",  u"nov.", u"des."};
Names12 kNoMonths = {u"januar", u"februar", u"mars",      u"april",   u"mai",      u"juni",
                     u"juli",   u"august",  u"september", u"oktober", u"november", u"desember"};
Names7 kNoDaysAbbr = {u"s\u00f8.", u"ma.", u"ti.", u"on.", u"to.", u"fr.", u"l\u00f8."};
// The same seven names as the Danish table, but a separate array: a change to one does not reach
// the other.
Names7 kNoDays = {u"s\u00f8ndag", u"mandag", u"tirsdag", u"onsdag", u"torsdag", u"fredag", u"l\u00f8rdag"};

// Each is the full name without its ending "kuu": "tammikuu" gives "tammi". They run from three
// letters ("elo") to six ("marras").
Names12 kFiMonthsAbbr = {u"tammi",      u"helmi", u"maalis", u"huhti", u"touko",  u"kes\u00e4",
                         u"hein\u00e4", u"elo",   u"syys",   u"loka",  u"marras", u"joulu"};
Names12 kFiMonths = {u"tammikuu",      u"helmikuu", u"maaliskuu", u"huhtikuu", u"toukokuu",  u"kes\u00e4kuu",
                     u"hein\u00e4kuu", u"elokuu",   u"syyskuu",   u"lokakuu",  u"marraskuu", u"joulukuu"};
// Finnish names a month beside its day in the partitive ("15.
// maaliskuuta").
Names12 kFiMonthsOfDay = {u"tammikuuta", u"helmikuuta",     u"maaliskuuta",     u"huhtikuuta",
                          u"toukokuuta", u"kes\u00e4kuuta", u"hein\u00e4kuuta", u"elokuuta",
                          u"syyskuuta",  u"lokakuuta",      u"marraskuuta",     u"joulukuuta"};
Names7 kFiDaysAbbr = {u"su", u"ma", u"ti", u"ke", u"to", u"pe", u"la"};
Names7 kFiDays = {u"sunnuntai", u"maanantai", u"tiistai", u"keskiviikko",
                  u"torstai",   u"perjantai", u"lauantai"};

// The initializers go by position: short months, full months, months beside a day, short days,
// full days. All five fields have the same type, so two swapped tables would still compile. The
// arrays decay to bare pointers and lose their length, so an index must be kept within 0-11 for
// months and 0-6 for days. The third field is null where the month's name does not change, and
// must be tested before it is indexed.
const TNames kEnglish = {kEnMonthsAbbr, kEnMonths, nullptr, kEnDaysAbbr, kEnDays};
const TNames kGerman = {kDeMonthsAbbr, kDeMonths, nullptr, kDeDaysAbbr, kDeDays};
const TNames kFrench = {kFrMonthsAbbr, kFrMonths, nullptr, kFrDaysAbbr, kFrDays};
const TNames kSpanish = {kEsMonthsAbbr, kEsMonths, nullptr, kEsDaysAbbr, kEsDays};
const TNames kItalian = {kItMonthsAbbr, kItMonths, nullptr, kItDaysAbbr, kItDays};
const TNames kDutch = {kNlMonthsAbbr, kNlMonths, nullptr, kNlDaysAbbr, kNlDays};
const TNames kPortuguese = {kPtMonthsAbbr, kPtMonths, nullptr, kPtDaysAbbr, kPtDays};
const TNames kSwedish = {kSvMonthsAbbr, kSvMonths, nullptr, kSvDaysAbbr, kSvDays};
const TNames kDanish = {kDaMonthsAbbr, kDaMonths, nullptr, kDaDaysAbbr, kDaDays};
const TNames kNorwegian = {kNoMonthsAbbr, kNoMonths, nullptr, kNoDaysAbbr, kNoDays};
// The one set with a third table: month 3 is "maaliskuu" alone and "maaliskuuta" beside a day. The
// two tables must keep the same order.
const TNames kFinnish = {kFiMonthsAbbr, kFiMonths, kFiMonthsOfDay, kFiDaysAbbr, kFiDays};

}  // namespace

// The reference is to a constant with static storage, so it stays valid for the life of the
// program and nobody has to free it.
const TNames& NamesFor(uint16_t lcid) {
  // The upper six bits tell regional variants apart and are dropped: 0x0407 (Germany) and 0x0807
  // (Switzerland) both become 0x07 and share the German names.
  switch (lcid & 0x3FF) {  // the primary language
    case 0x07:
      return kGerman;
    case 0x0C:
      return kFrench;
    case 0x0A:
      return kSpanish;
    case 0x10:
      return kItalian;
    case 0x13:
      return kDutch;
    // Brazil (0x0416) and Portugal (0x0816) both come here.
    case 0x16:
      return kPortuguese;
    case 0x1D:
      return kSwedish;
    case 0x06:
      return kDanish;
    // Both written forms, Bokmål (0x0414) and Nynorsk (0x0814), reduce to this value and get the
    // same names.
    case 0x14:
      return kNorwegian;
    case 0x0B:
      return kFinnish;
    // English has no case of its own: 0x0409 reduces to 0x09 and lands here, as does 0, the lcid
    // of a section without a language prefix. The result is thus a usable set for every input.
    default:
      return kEnglish;
  }
}

}  // namespace xls::numfmt::detail
