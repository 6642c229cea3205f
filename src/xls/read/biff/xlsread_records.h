// The record table: every record id of a BIFF5 or BIFF8 workbook stream
// that the reader knows by name, in one list, from which the `rec::`
// constants and RecordName are made; and the substream types a BOF record
// announces, from a second list.
//
// To add a record, add its row here (in id order); a handler then refers to
// it as rec::k<Name>. A row gives the id, the name of its constant and the
// classic BIFF name shown by the dump tool.
#pragma once

#include <cstdint>

// clang-format off
#define XLS_RECORD_TABLE(X)                                           \
  /* cells, rows, workbook and worksheet settings */                  \
  X(0x0006, Formula,              "FORMULA")                          \
  X(0x000A, Eof,                  "EOF")                              \
  X(0x000C, CalcCount,            "CALCCOUNT")                        \
  X(0x000D, CalcMode,             "CALCMODE")                         \
  X(0x000E, Precision,            "PRECISION")                        \
  X(0x000F, RefMode,              "REFMODE")                          \
  X(0x0010, Delta,                "DELTA")                            \
  X(0x0011, Iteration,            "ITERATION")                        \
  X(0x0012, Protect,              "PROTECT")                          \
  X(0x0013, Password,             "PASSWORD")                         \
  X(0x0014, Header,               "HEADER")                           \
  X(0x0015, Footer,               "FOOTER")                           \
  X(0x0016, ExternCount,          "EXTERNCOUNT")                      \
  X(0x0017, ExternSheet,          "EXTERNSHEET")                      \
  X(0x0018, Name,                 "NAME")                             \
  X(0x0019, WindowProtect,        "WINDOWPROTECT")                    \
  X(0x001A, VerticalPageBreaks,   "VERTICALPAGEBREAKS")               \
  X(0x001B, HorizontalPageBreaks, "HORIZONTALPAGEBREAKS")             \
  X(0x001C, Note,                 "NOTE")                             \
  X(0x001D, Selection,            "SELECTION")                        \
  X(0x0022, DateMode,             "DATEMODE")                         \
  X(0x0023, ExternName,           "EXTERNNAME")                       \
  X(0x0026, LeftMargin,           "LEFTMARGIN")                       \
  X(0x0027, RightMargin,          "RIGHTMARGIN")                      \
  X(0x0028, TopMargin,            "TOPMARGIN")                        \
  X(0x0029, BottomMargin,         "BOTTOMMARGIN")                     \
  X(0x002A, PrintHeaders,         "PRINTHEADERS")                     \
  X(0x002B, PrintGridlines,       "PRINTGRIDLINES")                   \
  X(0x002F, FilePass,             "FILEPASS")                         \
  X(0x0031, Font,                 "FONT")                             \
  X(0x0033, PrintSize,            "PRINTSIZE")                        \
  X(0x003C, Continue,             "CONTINUE")                         \
  X(0x003D, Window1,              "WINDOW1")                          \
  X(0x0040, Backup,               "BACKUP")                           \
  X(0x0041, Pane,                 "PANE")                             \
  X(0x0042, CodePage,             "CODEPAGE")                         \
  X(0x004D, Pls,                  "PLS")                              \
  X(0x0050, DCon,                 "DCON")                             \
  X(0x0051, DConRef,              "DCONREF")                          \
  X(0x0052, DConName,             "DCONNAME")                         \
  X(0x0055, DefColWidth,          "DEFCOLWIDTH")                      \
  X(0x0059, Xct,                  "XCT")                              \
  X(0x005A, Crn,                  "CRN")                              \
  X(0x005B, FileSharing,          "FILESHARING")                      \
  X(0x005C, WriteAccess,          "WRITEACCESS")                      \
  X(0x005D, Obj,                  "OBJ")                              \
  X(0x005E, Uncalced,             "UNCALCED")                         \
  X(0x005F, SaveRecalc,           "SAVERECALC")                       \
  X(0x0060, Template,             "TEMPLATE")                         \
  X(0x0063, ObjectProtect,        "OBJECTPROTECT")                    \
  X(0x007D, ColInfo,              "COLINFO")                          \
  X(0x007F, ImData,               "IMDATA")                           \
  X(0x0080, Guts,                 "GUTS")                             \
  X(0x0081, WsBool,               "WSBOOL")                           \
  X(0x0082, GridSet,              "GRIDSET")                          \
  X(0x0083, HCenter,              "HCENTER")                          \
  X(0x0084, VCenter,              "VCENTER")                          \
  X(0x0085, BoundSheet,           "BOUNDSHEET")                       \
  X(0x0086, WriteProt,            "WRITEPROT")                        \
  X(0x0087, AddIn,                "ADDIN")                            \
  X(0x0088, Edg,                  "EDG")                              \
  X(0x0089, Pub,                  "PUB")                              \
  X(0x008C, Country,              "COUNTRY")                          \
  X(0x008D, HideObj,              "HIDEOBJ")                          \
  X(0x008E, BundleSoffset,        "BUNDLESOFFSET")                    \
  X(0x008F, BundleHeader,         "BUNDLEHEADER")                     \
  X(0x0090, Sort,                 "SORT")                             \
  X(0x0091, Sub,                  "SUB")                              \
  X(0x0092, Palette,              "PALETTE")                          \
  X(0x0094, LhRecord,             "LHRECORD")                         \
  X(0x0095, LhnGraph,             "LHNGRAPH")                         \
  X(0x0096, Sound,                "SOUND")                            \
  X(0x0098, Lpr,                  "LPR")                              \
  X(0x0099, StandardWidth,        "STANDARDWIDTH")                    \
  X(0x009A, FnGroupName,          "FNGROUPNAME")                      \
  X(0x009B, FilterMode,           "FILTERMODE")                       \
  X(0x009C, FnGroupCount,         "FNGROUPCOUNT")                     \
  X(0x009D, AutoFilterInfo,       "AUTOFILTERINFO")                   \
  X(0x009E, AutoFilter,           "AUTOFILTER")                       \
  X(0x00A0, Scl,                  "SCL")                              \
  X(0x00A1, Setup,                "SETUP")                            \
  X(0x00A9, CoordList,            "COORDLIST")                        \
  X(0x00AB, Gcw,                  "GCW")                              \
  X(0x00AE, ScenMan,              "SCENMAN")                          \
  X(0x00AF, Scenario,             "SCENARIO")                         \
  X(0x00B0, SxView,               "SXVIEW")                           \
  X(0x00B1, Sxvd,                 "SXVD")                             \
  X(0x00B2, Sxvi,                 "SXVI")                             \
  X(0x00B4, Sxivd,                "SXIVD")                            \
  X(0x00B5, Sxli,                 "SXLI")                             \
  X(0x00B6, Sxpi,                 "SXPI")                             \
  X(0x00B8, DocRoute,             "DOCROUTE")                         \
  X(0x00B9, RecipName,            "RECIPNAME")                        \
  X(0x00BD, MulRk,                "MULRK")                            \
  X(0x00BE, MulBlank,             "MULBLANK")                         \
  X(0x00BF, ToolbarHdr,           "TOOLBARHDR")                       \
  X(0x00C0, ToolbarEnd,           "TOOLBAREND")                       \
  X(0x00C1, Mms,                  "MMS")                              \
  X(0x00C2, AddMenu,              "ADDMENU")                          \
  X(0x00C3, DelMenu,              "DELMENU")                          \
  X(0x00C5, Sxdi,                 "SXDI")                             \
  X(0x00C6, Sxdb,                 "SXDB")                             \
  X(0x00C7, SxField,              "SXFIELD")                          \
  X(0x00C8, SxIndexList,          "SXINDEXLIST")                      \
  X(0x00C9, SxDouble,             "SXDOUBLE")                         \
  X(0x00CA, SxBoolean,            "SXBOOLEAN")                        \
  X(0x00CB, SxError,              "SXERROR")                          \
  X(0x00CC, SxInteger,            "SXINTEGER")                        \
  X(0x00CD, SxString,             "SXSTRING")                         \
  X(0x00CE, SxDateTime,           "SXDATETIME")                       \
  X(0x00CF, SxEmpty,              "SXEMPTY")                          \
  X(0x00D0, SxTbl,                "SXTBL")                            \
  X(0x00D1, SxTbrgiItm,           "SXTBRGIITM")                       \
  X(0x00D2, SxTbpg,               "SXTBPG")                           \
  X(0x00D3, ObProj,               "OBPROJ")                           \
  X(0x00D5, SxIdStm,              "SXIDSTM")                          \
  X(0x00D6, RString,              "RSTRING")                          \
  X(0x00D7, DbCell,               "DBCELL")                           \
  X(0x00D8, SxNumGroup,           "SXNUMGROUP")                       \
  X(0x00DA, BookBool,             "BOOKBOOL")                         \
  X(0x00DC, ParamQry,             "PARAMQRY")                         \
  X(0x00DD, ScenProtect,          "SCENPROTECT")                      \
  X(0x00DE, OleSize,              "OLESIZE")                          \
  X(0x00DF, UdDesc,               "UDDESC")                           \
  X(0x00E0, XF,                   "XF")                               \
  X(0x00E1, InterfaceHdr,         "INTERFACEHDR")                     \
  X(0x00E2, InterfaceEnd,         "INTERFACEEND")                     \
  X(0x00E3, Sxvs,                 "SXVS")                             \
  X(0x00E5, MergedCells,          "MERGEDCELLS")                      \
  X(0x00E9, Bitmap,               "BITMAP")                           \
  X(0x00EB, MsoDrawingGroup,      "MSODRAWINGGROUP")                  \
  X(0x00EC, MsoDrawing,           "MSODRAWING")                       \
  X(0x00ED, MsoDrawingSelection,  "MSODRAWINGSELECTION")              \
  X(0x00EF, Phonetic,             "PHONETIC")                         \
  X(0x00F0, SxRule,               "SXRULE")                           \
  X(0x00F1, SxEx,                 "SXEX")                             \
  X(0x00F2, SxFilt,               "SXFILT")                           \
  X(0x00F4, SxDxf,                "SXDXF")                            \
  X(0x00F5, SxItm,                "SXITM")                            \
  X(0x00F6, SxName,               "SXNAME")                           \
  X(0x00F7, SxSelect,             "SXSELECT")                         \
  X(0x00F8, SxPair,               "SXPAIR")                           \
  X(0x00F9, SxFmla,               "SXFMLA")                           \
  X(0x00FB, SxFormat,             "SXFORMAT")                         \
  X(0x00FC, Sst,                  "SST")                              \
  X(0x00FD, LabelSst,             "LABELSST")                         \
  X(0x00FF, ExtSst,               "EXTSST")                           \
  X(0x0100, SxVdEx,               "SXVDEX")                           \
  X(0x0103, SxFormula,            "SXFORMULA")                        \
  X(0x0122, SxDbEx,               "SXDBEX")                           \
  X(0x013D, TabId,                "TABID")                            \
  X(0x015F, LabelRanges,          "LABELRANGES")                      \
  X(0x0160, UsesElfs,             "USESELFS")                         \
  X(0x0161, Dsf,                  "DSF")                              \
  X(0x0162, Xl5Modify,            "XL5MODIFY")                        \
  X(0x01A5, FileSharing2,         "FILESHARING2")                     \
  X(0x01A9, UserBView,            "USERBVIEW")                        \
  X(0x01AA, UserSViewBegin,       "USERSVIEWBEGIN")                   \
  X(0x01AB, UserSViewEnd,         "USERSVIEWEND")                     \
  X(0x01AD, Qsi,                  "QSI")                              \
  X(0x01AE, SupBook,              "SUPBOOK")                          \
  X(0x01AF, Prot4Rev,             "PROT4REV")                         \
  X(0x01B0, CondFmt,              "CONDFMT")                          \
  X(0x01B1, Cf,                   "CF")                               \
  X(0x01B2, DVal,                 "DVAL")                             \
  X(0x01B5, DConBin,              "DCONBIN")                          \
  X(0x01B6, Txo,                  "TXO")                              \
  X(0x01B7, RefreshAll,           "REFRESHALL")                       \
  X(0x01B8, HLink,                "HLINK")                            \
  X(0x01B9, Lel,                  "LEL")                              \
  X(0x01BA, CodeName,             "CODENAME")                         \
  X(0x01BB, SxFdbType,            "SXFDBTYPE")                        \
  X(0x01BC, Prot4RevPass,         "PROT4REVPASS")                     \
  X(0x01BD, ObNoMacros,           "OBNOMACROS")                       \
  X(0x01BE, Dv,                   "DV")                               \
  X(0x01C0, Excel9File,           "EXCEL9FILE")                       \
  X(0x01C1, RecalcId,             "RECALCID")                         \
  X(0x01C2, EntExU2,              "ENTEXU2")                          \
  X(0x0200, Dimensions,           "DIMENSIONS")                       \
  X(0x0201, Blank,                "BLANK")                            \
  X(0x0203, Number,               "NUMBER")                           \
  X(0x0204, Label,                "LABEL")                            \
  X(0x0205, BoolErr,              "BOOLERR")                          \
  X(0x0207, String,               "STRING")                           \
  X(0x0208, Row,                  "ROW")                              \
  X(0x020B, Index,                "INDEX")                            \
  X(0x0221, Array,                "ARRAY")                            \
  X(0x0225, DefaultRowHeight,     "DEFAULTROWHEIGHT")                 \
  X(0x0236, Table,                "TABLE")                            \
  X(0x023E, Window2,              "WINDOW2")                          \
  X(0x027E, Rk,                   "RK")                               \
  X(0x0293, Style,                "STYLE")                            \
  X(0x041E, Format,               "FORMAT")                           \
  X(0x04BC, ShrFmla,              "SHRFMLA")                          \
  /* records added by later versions, kept by BIFF8 readers */        \
  X(0x0800, HLinkTooltip,         "HLINKTOOLTIP")                     \
  X(0x0801, WebPub,               "WEBPUB")                           \
  X(0x0802, QsiSxTag,             "QSISXTAG")                         \
  X(0x0803, DbQueryExt,           "DBQUERYEXT")                       \
  X(0x0804, ExtString,            "EXTSTRING")                        \
  X(0x0805, TxtQuery,             "TXTQUERY")                         \
  X(0x0806, Qsir,                 "QSIR")                             \
  X(0x0807, Qsif,                 "QSIF")                             \
  X(0x0808, RrdTQsif,             "RRDTQSIF")                         \
  X(0x0809, Bof,                  "BOF")                              \
  X(0x080A, OleDbConn,            "OLEDBCONN")                        \
  X(0x080B, WOpt,                 "WOPT")                             \
  X(0x080C, SxViewEx,             "SXVIEWEX")                         \
  X(0x080D, Sxth,                 "SXTH")                             \
  X(0x080E, SxPiEx,               "SXPIEX")                           \
  X(0x080F, SxVdtEx,              "SXVDTEX")                          \
  X(0x0810, SxViewEx9,            "SXVIEWEX9")                        \
  X(0x0812, ContinueFrt,          "CONTINUEFRT")                      \
  X(0x0813, RealTimeData,         "REALTIMEDATA")                     \
  X(0x0850, ChartFrtInfo,         "CHARTFRTINFO")                     \
  X(0x0851, FrtWrapper,           "FRTWRAPPER")                       \
  X(0x0852, StartBlock,           "STARTBLOCK")                       \
  X(0x0853, EndBlock,             "ENDBLOCK")                         \
  X(0x0854, StartObject,          "STARTOBJECT")                      \
  X(0x0855, EndObject,            "ENDOBJECT")                        \
  X(0x0856, CatLab,               "CATLAB")                           \
  X(0x0857, YMult,                "YMULT")                            \
  X(0x0858, SxViewLink,           "SXVIEWLINK")                       \
  X(0x0859, PivotChartBits,       "PIVOTCHARTBITS")                   \
  X(0x085A, FrtFontList,          "FRTFONTLIST")                      \
  X(0x0862, SheetExt,             "SHEETEXT")                         \
  X(0x0863, BookExt,              "BOOKEXT")                          \
  X(0x0864, SxAddl,               "SXADDL")                           \
  X(0x0865, CrErr,                "CRERR")                            \
  X(0x0866, HfPicture,            "HFPICTURE")                        \
  X(0x0867, FeatHdr,              "FEATHDR")                          \
  X(0x0868, Feat,                 "FEAT")                             \
  X(0x086A, DataLabExt,           "DATALABEXT")                       \
  X(0x086B, DataLabExtContents,   "DATALABEXTCONTENTS")               \
  X(0x086C, CellWatch,            "CELLWATCH")                        \
  X(0x0871, FeatHdr11,            "FEATHDR11")                        \
  X(0x0872, Feature11,            "FEATURE11")                        \
  X(0x0874, DropDownObjIds,       "DROPDOWNOBJIDS")                   \
  X(0x0875, ContinueFrt11,        "CONTINUEFRT11")                    \
  X(0x0876, DConn,                "DCONN")                            \
  X(0x0877, List12,               "LIST12")                           \
  X(0x0878, Feature12,            "FEATURE12")                        \
  X(0x0879, CondFmt12,            "CONDFMT12")                        \
  X(0x087A, Cf12,                 "CF12")                             \
  X(0x087B, CfEx,                 "CFEX")                             \
  X(0x087C, XfCrc,                "XFCRC")                            \
  X(0x087D, XfExt,                "XFEXT")                            \
  X(0x087E, AutoFilter12,         "AUTOFILTER12")                     \
  X(0x087F, ContinueFrt12,        "CONTINUEFRT12")                    \
  X(0x0884, MdtInfo,              "MDTINFO")                          \
  X(0x0885, MdxStr,               "MDXSTR")                           \
  X(0x0886, MdxTuple,             "MDXTUPLE")                         \
  X(0x0887, MdxSet,               "MDXSET")                           \
  X(0x0888, MdxProp,              "MDXPROP")                          \
  X(0x0889, MdxKpi,               "MDXKPI")                           \
  X(0x088A, Mdb,                  "MDB")                              \
  X(0x088B, Plv,                  "PLV")                              \
  X(0x088C, Compat12,             "COMPAT12")                         \
  X(0x088D, Dxf,                  "DXF")                              \
  X(0x088E, TableStyles,          "TABLESTYLES")                      \
  X(0x088F, TableStyle,           "TABLESTYLE")                       \
  X(0x0890, TableStyleElement,    "TABLESTYLEELEMENT")                \
  X(0x0892, StyleExt,             "STYLEEXT")                         \
  X(0x0893, NamePublish,          "NAMEPUBLISH")                      \
  X(0x0894, NameCmt,              "NAMECMT")                          \
  X(0x0895, SortData,             "SORTDATA")                         \
  X(0x0896, Theme,                "THEME")                            \
  X(0x0897, GuidTypeLib,          "GUIDTYPELIB")                      \
  X(0x0898, FnGrp12,              "FNGRP12")                          \
  X(0x0899, NameFnGrp12,          "NAMEFNGRP12")                      \
  X(0x089A, MtrSettings,          "MTRSETTINGS")                      \
  X(0x089B, CompressPictures,     "COMPRESSPICTURES")                 \
  X(0x089C, HeaderFooter,         "HEADERFOOTER")                     \
  X(0x089D, CrtLayout12,          "CRTLAYOUT12")                      \
  X(0x089E, CrtMlFrt,             "CRTMLFRT")                         \
  X(0x089F, CrtMlFrtContinue,     "CRTMLFRTCONTINUE")                 \
  X(0x08A3, ForceFullCalculation, "FORCEFULLCALCULATION")             \
  X(0x08A4, ShapePropsStream,     "SHAPEPROPSSTREAM")                 \
  X(0x08A5, TextPropsStream,      "TEXTPROPSSTREAM")                  \
  X(0x08A6, RichTextStream,       "RICHTEXTSTREAM")                   \
  X(0x08A7, CrtLayout12A,         "CRTLAYOUT12A")                     \
  /* chart records (chart substreams and embedded charts) */          \
  X(0x1001, Units,                "UNITS")                            \
  X(0x1002, Chart,                "CHART")                            \
  X(0x1003, Series,               "SERIES")                           \
  X(0x1006, DataFormat,           "DATAFORMAT")                       \
  X(0x1007, LineFormat,           "LINEFORMAT")                       \
  X(0x1009, MarkerFormat,         "MARKERFORMAT")                     \
  X(0x100A, AreaFormat,           "AREAFORMAT")                       \
  X(0x100B, PieFormat,            "PIEFORMAT")                        \
  X(0x100C, AttachedLabel,        "ATTACHEDLABEL")                    \
  X(0x100D, SeriesText,           "SERIESTEXT")                       \
  X(0x1014, ChartFormat,          "CHARTFORMAT")                      \
  X(0x1015, Legend,               "LEGEND")                           \
  X(0x1016, SeriesList,           "SERIESLIST")                       \
  X(0x1017, Bar,                  "BAR")                              \
  X(0x1018, Line,                 "LINE")                             \
  X(0x1019, Pie,                  "PIE")                              \
  X(0x101A, Area,                 "AREA")                             \
  X(0x101B, Scatter,              "SCATTER")                          \
  X(0x101C, ChartLine,            "CHARTLINE")                        \
  X(0x101D, Axis,                 "AXIS")                             \
  X(0x101E, Tick,                 "TICK")                             \
  X(0x101F, ValueRange,           "VALUERANGE")                       \
  X(0x1020, CatSerRange,          "CATSERRANGE")                      \
  X(0x1021, AxisLineFormat,       "AXISLINEFORMAT")                   \
  X(0x1022, ChartFormatLink,      "CHARTFORMATLINK")                  \
  X(0x1024, DefaultText,          "DEFAULTTEXT")                      \
  X(0x1025, Text,                 "TEXT")                             \
  X(0x1026, FontX,                "FONTX")                            \
  X(0x1027, ObjectLink,           "OBJECTLINK")                       \
  X(0x1032, Frame,                "FRAME")                            \
  X(0x1033, Begin,                "BEGIN")                            \
  X(0x1034, End,                  "END")                              \
  X(0x1035, PlotArea,             "PLOTAREA")                         \
  X(0x103A, Chart3d,              "CHART3D")                          \
  X(0x103C, PicF,                 "PICF")                             \
  X(0x103D, DropBar,              "DROPBAR")                          \
  X(0x103E, Radar,                "RADAR")                            \
  X(0x103F, Surface,              "SURFACE")                          \
  X(0x1040, RadarArea,            "RADARAREA")                        \
  X(0x1041, AxisParent,           "AXISPARENT")                       \
  X(0x1043, LegendXn,             "LEGENDXN")                         \
  X(0x1044, ShtProps,             "SHTPROPS")                         \
  X(0x1045, SerToCrt,             "SERTOCRT")                         \
  X(0x1046, AxesUsed,             "AXESUSED")                         \
  X(0x1048, SBaseRef,             "SBASEREF")                         \
  X(0x104A, SerParent,            "SERPARENT")                        \
  X(0x104B, SerAuxTrend,          "SERAUXTREND")                      \
  X(0x104E, IFmt,                 "IFMT")                             \
  X(0x104F, Pos,                  "POS")                              \
  X(0x1050, AlRuns,               "ALRUNS")                           \
  X(0x1051, Ai,                   "AI")                               \
  X(0x105B, SerAuxErrBar,         "SERAUXERRBAR")                     \
  X(0x105C, ClrtClient,           "CLRTCLIENT")                       \
  X(0x105D, SerFmt,               "SERFMT")                           \
  X(0x105F, Chart3dBarShape,      "CHART3DBARSHAPE")                  \
  X(0x1060, Fbi,                  "FBI")                              \
  X(0x1061, BopPop,               "BOPPOP")                           \
  X(0x1062, AxcExt,               "AXCEXT")                           \
  X(0x1063, Dat,                  "DAT")                              \
  X(0x1064, PlotGrowth,           "PLOTGROWTH")                       \
  X(0x1065, SiIndex,              "SIINDEX")                          \
  X(0x1066, GelFrame,             "GELFRAME")                         \
  X(0x1067, BopPopCustom,         "BOPPOPCUSTOM")                     \
  X(0x1068, Fbi2,                 "FBI2")

// The substream types of a BOF record's type field.
#define XLS_SUBSTREAM_TABLE(X)                                        \
  X(0x0005, Globals,              "workbook globals")                 \
  X(0x0006, VbModule,             "Visual Basic module")              \
  X(0x0010, Worksheet,            "worksheet or dialogue sheet")      \
  X(0x0020, Chart,                "chart")                            \
  X(0x0040, MacroSheet,           "macro sheet")                      \
  X(0x0100, Workspace,            "workspace")
// clang-format on

namespace xls {

// Record ids by name: rec::kBof, rec::kLabelSst, ...
namespace rec {
// Turns one table row into one constant: the row for 0x00FC, Sst becomes `inline constexpr
// uint16_t kSst = 0x00FC;`. The third argument, the text, is dropped here, so changing a display
// name cannot alter a constant. Because the name is an operand of ##, it must be a single
// identifier, and it is pasted as written even if a macro of the same name is defined elsewhere.
// The inline keyword (C++17) lets many source files include this header and share one definition
// of each constant, and constexpr makes the constants usable as case labels.
#define XLS_RECORD_CONSTANT(id, name, text) inline constexpr uint16_t k##name = id;
// The table calls whatever macro it is given once per row, and each expansion brings its own
// semicolon, so none follows here. Two rows with the same name stop the build as a redefinition,
// but two rows with the same id compile here and clash only where both are case labels of one
// switch. The table is a single logical line: each row but the last needs its trailing backslash,
// a row added after Fbi2 means giving Fbi2 one, and notes inside must use the block form, since a
// // comment would swallow all the rows after it.
XLS_RECORD_TABLE(XLS_RECORD_CONSTANT)
#undef XLS_RECORD_CONSTANT
}  // namespace rec

// Substream types of a BOF by name: bof::kGlobals, bof::kWorksheet, ...
namespace bof {
// Works like the record macro, with the substream type as the value: the row 0x0010, Worksheet
// becomes `kWorksheet = 0x0010`, and the description is ignored. These values are compared with
// the type field inside a BOF record, not with a record id, and the two number ranges overlap:
// 0x0006 is both bof::kVbModule and rec::kFormula, and 0x0010 is both bof::kWorksheet and
// rec::kDelta. Both sets are plain uint16_t, so the compiler accepts one in place of the other
// without a complaint.
#define XLS_SUBSTREAM_CONSTANT(type, name, text) inline constexpr uint16_t k##name = type;
// The separate namespace is needed because both tables have a Chart row: rec::kChart is 0x1002, a
// record id, while bof::kChart is 0x0020, a substream type. In one namespace the second would be a
// redefinition. The values are sparse, running from 0x0005 to 0x0100, so they do not serve as
// array indexes, and they are not independent flags either: 0x0005 and 0x0006 share bit 0x0004.
// Test them for equality, and allow for a type field that matches none of the rows, since a
// uint16_t read from a file can hold any value.
XLS_SUBSTREAM_TABLE(XLS_SUBSTREAM_CONSTANT)
#undef XLS_SUBSTREAM_CONSTANT
}  // namespace bof

// The classic name of a record id ("SST", "LABELSST"), or "" when unknown.
const char* RecordName(uint16_t id);

}  // namespace xls
