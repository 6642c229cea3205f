// Variant value semantics: every payload kind survives copies and moves,
// a moved-from Variant is Empty, and accessors of another kind read empty.
#include "xls/base/variant.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace xls {
namespace {

// One value for each payload shape the copy test must cover: none, numbers, short and long texts,
// and an array that itself holds a long text. Elements (0, 1) and (1, 0) of the array are left
// unset.
std::vector<Variant> Samples() {
  Variant array = Variant::Array2D(0, 1, 0, 1);
  array.Array()->At(0, 0) = Variant::Wide(u"a text long enough to need the heap");
  array.Array()->At(1, 1) = Variant::Double(2.5);
  return {
      Variant(),
      Variant::Null(),
      Variant::Integer(-7),
      Variant::Double(1.25),
      Variant::Date(45000.5),
      Variant::Boolean(true),
      Variant::Wide(u"short"),
      Variant::Wide(u"a wide text long enough to need the heap"),
      Variant::Ansi("an ansi text long enough to need the heap"),
      array,
  };
}

// Ten samples are assigned over ten others, by copy and by move, so the release of each sample's
// old payload is tried against the arrival of each new one.
TEST(Variant, CopiesAndMovesKeepEveryKind) {
  for (const Variant& original : Samples()) {
    SCOPED_TRACE(original.Describe());
    Variant copy(original);
    EXPECT_EQ(copy, original);

    Variant moved(std::move(copy));
    EXPECT_EQ(moved, original);
    EXPECT_TRUE(copy.IsEmpty());  // NOLINT(bugprone-use-after-move): the moved-from state is defined

    // Assignment over every other kind, by copy and by move.
    for (const Variant& other : Samples()) {
      Variant target(other);
      target = original;
      EXPECT_EQ(target, original);
      Variant source(original);
      Variant target2(other);
      target2 = std::move(source);
      EXPECT_EQ(target2, original);
      EXPECT_TRUE(source.IsEmpty());  // NOLINT(bugprone-use-after-move)
    }
    Variant self(original);
    const Variant& alias = self;
    // Self-assignment must leave the value whole; releasing the old payload before taking the new
    // one would destroy the source as well.
    self = alias;
    EXPECT_EQ(self, original);
    Variant& same = self;
    self = std::move(same);
    EXPECT_EQ(self, original);
  }
}

TEST(Variant, AnElementAssignedOverItsArray) {
  Variant v = Variant::Array1D(0, 1);
  v.Array()->At(1, 0) = Variant::Wide(u"an element long enough to need the heap");
  // The source lives inside the array that this assignment replaces, so the element has to be
  // taken out before the array is freed. The copy from w's own element below has the same need.
  v = std::move(v.Array()->At(1, 0));
  EXPECT_EQ(v, Variant::Wide(u"an element long enough to need the heap"));
  Variant w = Variant::Array1D(0, 0);
  w.Array()->At(0, 0) = Variant::Double(4);
  w = w.Array()->At(0, 0);  // by copy
  EXPECT_EQ(w, Variant::Double(4));
}

TEST(Variant, AccessorsOfAnotherKindReadEmpty) {
  const Variant number = Variant::Double(3);
  EXPECT_TRUE(number.WideText().empty());
  EXPECT_TRUE(number.AnsiText().empty());
  EXPECT_EQ(number.Array(), nullptr);
  // AsInt64 does not convert a Double: 3 reads as 0 here.
  EXPECT_EQ(number.AsInt64(), 0);
  EXPECT_FALSE(number.AsBool());

  const Variant ansi = Variant::Ansi("abc");
  EXPECT_TRUE(ansi.WideText().empty());
  // TextAsWide, unlike WideText and AnsiText, takes either text kind and widens ANSI text.
  EXPECT_EQ(ansi.TextAsWide(), u"abc");
  const Variant wide = Variant::Wide(u"xyz");
  EXPECT_TRUE(wide.AnsiText().empty());
  EXPECT_EQ(wide.TextAsWide(), u"xyz");
  EXPECT_EQ(Variant::Boolean(true).AsDouble(), -1.0);
}

// A Variant over a shared text is indistinguishable from one made from a
// copy, and every copy holds exactly one reference until it goes.
TEST(Variant, ASharedTextIsCountedNotCopied) {
  const std::u16string text = u"a shared text long enough to need the heap";
  // Make hands the caller one reference, which the test keeps until its own Release at the end.
  const SharedText* shared = SharedText::Make(text);
  {
    const Variant v = Variant::WideShared(shared);
    EXPECT_EQ(shared->RefCount(), 2u);
    EXPECT_EQ(v, Variant::Wide(text));
    EXPECT_EQ(v.WideText().data(), shared->View().data());  // not a copy
    Variant copy(v);
    Variant assigned = Variant::Double(1);
    assigned = copy;
    // The four references belong to the test itself, v, copy and assigned.
    EXPECT_EQ(shared->RefCount(), 4u);
    Variant moved(std::move(copy));
    // The move hands copy's reference to moved, so the count stays at four.
    EXPECT_EQ(shared->RefCount(), 4u);
    EXPECT_EQ(moved, v);
    EXPECT_EQ(assigned, v);
    EXPECT_EQ(assigned.Describe(), Variant::Wide(text).Describe());
  }
  // Leaving the block destroyed v, assigned and moved, which held one reference each; copy had
  // none left to give.
  EXPECT_EQ(shared->RefCount(), 1u);
  shared->Release();
  EXPECT_EQ(Variant::WideShared(nullptr), Variant::Wide(u""));
}

// In this table whatever is an integer kind is numeric too. Currency is numeric but not integer,
// and Date, Error and Boolean count as neither, even though a Boolean can be read as a double.
TEST(Variant, KindsOfNumbers) {
  const std::vector<std::pair<Variant, std::pair<bool, bool>>> cases = {
      // value, {integer kind, numeric kind}
      {Variant(), {false, false}},
      {Variant::Null(), {false, false}},
      {Variant::Smallint(1), {true, true}},
      {Variant::Integer(1), {true, true}},
      {Variant::Single(1), {false, true}},
      {Variant::Double(1), {false, true}},
      {Variant::Currency(10000), {false, true}},
      {Variant::Date(1), {false, false}},
      {Variant::Wide(u"1"), {false, false}},
      {Variant::Error(7), {false, false}},
      {Variant::Boolean(true), {false, false}},
      {Variant::ShortInt(1), {true, true}},
      {Variant::Byte(1), {true, true}},
      {Variant::Word(1), {true, true}},
      {Variant::LongWord(1), {true, true}},
      {Variant::Int64(1), {true, true}},
      {Variant::Ansi("1"), {false, false}},
      {Variant::Array1D(0, 0), {false, false}},
  };
  for (const auto& [value, kinds] : cases) {
    EXPECT_EQ(value.IsIntegerKind(), kinds.first) << value.Describe();
    EXPECT_EQ(value.IsNumericKind(), kinds.second) << value.Describe();
  }
}

}  // namespace
}  // namespace xls
