// Writing and reading a list of 10 000 records of 30 fields through the serializer object
// mapper, against the same serializer driven by hand-written calls for the same fields.

#include "bench/support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/data/QuilData.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "platform/collections/ObjectList.h"

namespace quil {

// Times the mapper against hand-written serializer calls in both directions, on one shared data
// set. Source() builds the records once and feeds both writers; the text from HandWrite is kept by
// Document() and feeds both readers, so neither reader depends on what the mapper writes. Before
// timing, the two written texts must be identical and both readers must return the full record
// count. A field added to the record therefore also needs a value in Source() and matching lines
// in HandWrite and HandRead.
class TBenchRecord : public TQuilData {
  QUIL_RECORD(TBenchRecord, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(std::string, Text0, {}, Mapping{});
  QUIL_PROPERTY(std::string, Text1, {}, Mapping{});
  QUIL_PROPERTY(std::string, Text2, {}, Mapping{});
  QUIL_PROPERTY(std::string, Text3, {}, Mapping{});
  QUIL_PROPERTY(std::string, Text4, {}, Mapping{});
  QUIL_PROPERTY(std::string, Text5, {}, Mapping{});
  QUIL_PROPERTY(std::string, Text6, {}, Mapping{});
  QUIL_PROPERTY(std::string, Text7, {}, Mapping{});
  QUIL_PROPERTY(std::string, Text8, {}, Mapping{});
  QUIL_PROPERTY(std::string, Text9, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, Number0, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, Number1, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, Number2, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, Number3, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, Number4, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, Number5, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, Number6, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, Number7, 0, Mapping{});
  QUIL_PROPERTY(bool, Flag0, false, Mapping{});
  QUIL_PROPERTY(bool, Flag1, false, Mapping{});
  QUIL_PROPERTY(bool, Flag2, false, Mapping{});
  QUIL_PROPERTY(bool, Flag3, false, Mapping{});
  QUIL_PROPERTY(double, Value0, 0, Mapping{});
  QUIL_PROPERTY(double, Value1, 0, Mapping{});
  QUIL_PROPERTY(double, Value2, 0, Mapping{});
  QUIL_PROPERTY(double, Value3, 0, Mapping{});
  QUIL_PROPERTY(std::int64_t, Big0, 0, Mapping{});
  QUIL_PROPERTY(std::int64_t, Big1, 0, Mapping{});
  QUIL_PROPERTY(TElementAction, State0, TElementAction::eaNone, Mapping{});
  QUIL_PROPERTY(TElementAction, State1, TElementAction::eaNone, Mapping{});
};

class TBenchOwner : public TQuilData {
  QUIL_RECORD(TBenchOwner, TQuilData, ObjectMapping{});
  QUIL_OBJECT(TObjectList<TBenchRecord>, Records, (true), Mapping{});
};

namespace {

constexpr int CRecords = 10000;

// The list is built on the first call and the same object is returned afterwards. Both benchmarks
// reach it through their checks before timing starts, so building it does not count in the
// measured rounds.
const TBenchOwner& Source() {
  static const std::unique_ptr<TBenchOwner> Owner = [] {
    auto LOwner = std::make_unique<TBenchOwner>();
    for (int i = 0; i < CRecords; ++i) {
      auto r = std::make_unique<TBenchRecord>();
      r->SetText0("text Text0 " + std::to_string(i));
      r->SetText1("text Text1 " + std::to_string(i));
      r->SetText2("text Text2 " + std::to_string(i));
      r->SetText3("text Text3 " + std::to_string(i));
      r->SetText4("text Text4 " + std::to_string(i));
      r->SetText5("text Text5 " + std::to_string(i));
      r->SetText6("text Text6 " + std::to_string(i));
      r->SetText7("text Text7 " + std::to_string(i));
      r->SetText8("text Text8 " + std::to_string(i));
      r->SetText9("text Text9 " + std::to_string(i));
      // Runs from 7 for record 0 to 70000 for record 9999, so it never equals the property's
      // default of 0.
      r->SetNumber0(static_cast<std::int32_t>(i * 7 + 7));
      r->SetNumber1(static_cast<std::int32_t>(i * 7 + 7));
      r->SetNumber2(static_cast<std::int32_t>(i * 7 + 7));
      r->SetNumber3(static_cast<std::int32_t>(i * 7 + 7));
      r->SetNumber4(static_cast<std::int32_t>(i * 7 + 7));
      r->SetNumber5(static_cast<std::int32_t>(i * 7 + 7));
      r->SetNumber6(static_cast<std::int32_t>(i * 7 + 7));
      r->SetNumber7(static_cast<std::int32_t>(i * 7 + 7));
      // False for odd records, so half of them carry the property's default. HandWrite writes
      // those too, and the text comparison holds the mapper to the same.
      r->SetFlag0(i % 2 == 0);
      r->SetFlag1(i % 2 == 0);
      r->SetFlag2(i % 2 == 0);
      r->SetFlag3(i % 2 == 0);
      r->SetValue0(i * 0.25);
      r->SetValue1(i * 0.25);
      r->SetValue2(i * 0.25);
      r->SetValue3(i * 0.25);
      // From record 1 on, at 100000000000, the value no longer fits in 32 bits; record 9999
      // reaches 999900000000000.
      r->SetBig0(static_cast<std::int64_t>(i) * 100000000000LL);
      r->SetBig1(static_cast<std::int64_t>(i) * 100000000000LL);
      r->SetState0(TElementAction::eaEdit);
      r->SetState1(TElementAction::eaEdit);
      LOwner->GetRecords().Add(std::move(r));
    }
    return LOwner;
  }();
  return *Owner;
}

// The cast hands the shared const source to the mapper as non-const. A write that changed it would
// alter what later rounds and HandWrite see.
std::string MapperWrite() {
  TXmlSerializer S;
  (void)TSerializerObjectMapper::WriteToSerializer(const_cast<TBenchOwner&>(Source()), S);
  return S.GetXml();
}

// The order of calls is the order of elements in the document, and BM_MapperWrite compares the
// whole text, so moving, renaming or dropping one call makes that benchmark report an error. No
// value is tested against its default: all are written.
std::string HandWrite() {
  const TEnumInfo& LActions = QuilEnumInfo(TElementAction{});
  TXmlSerializer S;
  S.BeginObjectWrite("TBenchOwner");
  S.BeginObjectWrite("TBenchRecordList");
  for (const TBenchRecord* r : Source().GetRecords()) {
    S.BeginObjectWrite("TBenchRecord");
    S.AddString("Text0", r->GetText0());
    S.AddString("Text1", r->GetText1());
    S.AddString("Text2", r->GetText2());
    S.AddString("Text3", r->GetText3());
    S.AddString("Text4", r->GetText4());
    S.AddString("Text5", r->GetText5());
    S.AddString("Text6", r->GetText6());
    S.AddString("Text7", r->GetText7());
    S.AddString("Text8", r->GetText8());
    S.AddString("Text9", r->GetText9());
    S.AddInteger("Number0", r->GetNumber0());
    S.AddInteger("Number1", r->GetNumber1());
    S.AddInteger("Number2", r->GetNumber2());
    S.AddInteger("Number3", r->GetNumber3());
    S.AddInteger("Number4", r->GetNumber4());
    S.AddInteger("Number5", r->GetNumber5());
    S.AddInteger("Number6", r->GetNumber6());
    S.AddInteger("Number7", r->GetNumber7());
    S.AddBoolean("Flag0", r->GetFlag0());
    S.AddBoolean("Flag1", r->GetFlag1());
    S.AddBoolean("Flag2", r->GetFlag2());
    S.AddBoolean("Flag3", r->GetFlag3());
    S.AddFloat("Value0", r->GetValue0());
    S.AddFloat("Value1", r->GetValue1());
    S.AddFloat("Value2", r->GetValue2());
    S.AddFloat("Value3", r->GetValue3());
    // The 64-bit values go out as decimal text through AddString, for record 1 "100000000000", and
    // HandRead takes them back with TryGetInt64.
    S.AddString("Big0", std::to_string(r->GetBig0()));
    S.AddString("Big1", std::to_string(r->GetBig1()));
    S.AddString("State0", LActions.NameOf(static_cast<int>(r->GetState0())));
    S.AddString("State1", LActions.NameOf(static_cast<int>(r->GetState1())));
    // Action is not among the properties listed in TBenchRecord, and it follows them in the
    // document. The owner's Action likewise comes after its list.
    S.AddString("Action", LActions.NameOf(static_cast<int>(r->GetAction())));
    S.EndObjectWrite("TBenchRecord");
  }
  S.EndObjectWrite("TBenchRecordList");
  S.AddString("Action", LActions.NameOf(static_cast<int>(Source().GetAction())));
  S.EndObjectWrite("TBenchOwner");
  return S.GetXml();
}

const std::string& Document() {
  static const std::string Xml = HandWrite();
  return Xml;
}

// Each round fills a new owner, so no records carry over. Setting the text and destroying the
// owner are part of the measured cost, as in HandRead.
std::size_t MapperRead() {
  TXmlSerializer S;
  S.SetXml(Document());
  TBenchOwner LOwner;
  (void)TSerializerObjectMapper::ReadFromSerializer(LOwner, S);
  return LOwner.GetRecords().Count();
}

std::size_t HandRead() {
  const TEnumInfo& LActions = QuilEnumInfo(TElementAction{});
  TXmlSerializer S;
  S.SetXml(Document());
  TBenchOwner LOwner;
  // These locals are reused for all fields and records. Each is used only after its TryGet call
  // returned true; otherwise it may be unset or still hold an earlier field's value.
  std::string LText;
  std::int32_t LInt;
  bool LBool;
  double LFloat;
  std::int64_t LBig;
  // Pairs with the EndUpdate after the last element is closed, and each record has its own pair
  // inside. An early return in between would leave the update open.
  LOwner.BeginUpdate();
  // The owner and list levels are closed only if they could be opened. Should either element be
  // missing, the count stays 0 and BM_MapperRead reports lost records.
  if (S.BeginObjectRead("TBenchOwner")) {
    if (S.BeginObjectRead("TBenchRecordList")) {
      auto LIterator = S.GetIterator({});
      while (LIterator->MoveNext()) {
        // Has to run for each element the iterator moves to, before that element is opened and its
        // fields are read.
        S.PrepareForIterator(*LIterator);
        S.BeginObjectRead("TBenchRecord");
        auto r = std::make_unique<TBenchRecord>();
        r->BeginUpdate();
        if (S.TryGetString("Text0", LText))
          r->SetText0(LText);
        if (S.TryGetString("Text1", LText))
          r->SetText1(LText);
        if (S.TryGetString("Text2", LText))
          r->SetText2(LText);
        if (S.TryGetString("Text3", LText))
          r->SetText3(LText);
        if (S.TryGetString("Text4", LText))
          r->SetText4(LText);
        if (S.TryGetString("Text5", LText))
          r->SetText5(LText);
        if (S.TryGetString("Text6", LText))
          r->SetText6(LText);
        if (S.TryGetString("Text7", LText))
          r->SetText7(LText);
        if (S.TryGetString("Text8", LText))
          r->SetText8(LText);
        if (S.TryGetString("Text9", LText))
          r->SetText9(LText);
        if (S.TryGetInteger("Number0", LInt))
          r->SetNumber0(LInt);
        if (S.TryGetInteger("Number1", LInt))
          r->SetNumber1(LInt);
        if (S.TryGetInteger("Number2", LInt))
          r->SetNumber2(LInt);
        if (S.TryGetInteger("Number3", LInt))
          r->SetNumber3(LInt);
        if (S.TryGetInteger("Number4", LInt))
          r->SetNumber4(LInt);
        if (S.TryGetInteger("Number5", LInt))
          r->SetNumber5(LInt);
        if (S.TryGetInteger("Number6", LInt))
          r->SetNumber6(LInt);
        if (S.TryGetInteger("Number7", LInt))
          r->SetNumber7(LInt);
        if (S.TryGetBoolean("Flag0", LBool))
          r->SetFlag0(LBool);
        if (S.TryGetBoolean("Flag1", LBool))
          r->SetFlag1(LBool);
        if (S.TryGetBoolean("Flag2", LBool))
          r->SetFlag2(LBool);
        if (S.TryGetBoolean("Flag3", LBool))
          r->SetFlag3(LBool);
        if (S.TryGetFloat("Value0", LFloat))
          r->SetValue0(LFloat);
        if (S.TryGetFloat("Value1", LFloat))
          r->SetValue1(LFloat);
        if (S.TryGetFloat("Value2", LFloat))
          r->SetValue2(LFloat);
        if (S.TryGetFloat("Value3", LFloat))
          r->SetValue3(LFloat);
        if (S.TryGetInt64("Big0", LBig))
          r->SetBig0(LBig);
        if (S.TryGetInt64("Big1", LBig))
          r->SetBig1(LBig);
        // Enumerations are stored by name, so the name is turned back into its number here. A name
        // that OrdinalOf does not know becomes ordinal 0 instead of stopping the read.
        if (S.TryGetString("State0", LText))
          r->SetState0(static_cast<TElementAction>(LActions.OrdinalOf(LText).value_or(0)));
        if (S.TryGetString("State1", LText))
          r->SetState1(static_cast<TElementAction>(LActions.OrdinalOf(LText).value_or(0)));
        if (S.TryGetString("Action", LText))
          r->ForceAction(static_cast<TElementAction>(LActions.OrdinalOf(LText).value_or(0)));
        r->EndUpdate();
        S.EndObjectRead("TBenchRecord");
        // The pointer is moved into the list, so r must not be used after this; the record is
        // complete and its update closed by then.
        LOwner.GetRecords().Add(std::move(r));
      }
      S.EndObjectRead("TBenchRecordList");
    }
    S.EndObjectRead("TBenchOwner");
  }
  LOwner.EndUpdate();
  return LOwner.GetRecords().Count();
}

using quil::bench::CostPerRound;
using quil::bench::TCost;

void BM_MapperWrite(benchmark::State& AState) {
  // Runs both writers once before timing, which also builds the shared source.
  if (MapperWrite() != HandWrite())
    AState.SkipWithError("the mapper writes another document");
  // The hand-written side is measured ahead of the loop, while the mapper is measured one round
  // per iteration and its lowest cost is kept.
  const TCost LHand = CostPerRound(HandWrite, 5);
  // Starts far above any real cost, so the first round replaces it: the smaller of 1e30 and 0.2 s
  // is 0.2 s.
  TCost LOurs{1e30, 1e30};
  for (auto _ : AState)
    LOurs = TCost::Min(LOurs, CostPerRound(MapperWrite, 1));
  AState.counters["records"] = CRecords;
  bench::ReportRatio(AState, "x_hand_written", LOurs, LHand);
}
BENCHMARK(BM_MapperWrite)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MapperRead(benchmark::State& AState) {
  // Compares the number of records, not their field values. It also creates the document, so
  // writing it stays out of the timed reads.
  if (MapperRead() != CRecords || HandRead() != CRecords)
    AState.SkipWithError("records were lost");
  const TCost LHand = CostPerRound(HandRead, 5);
  TCost LOurs{1e30, 1e30};
  for (auto _ : AState)
    LOurs = TCost::Min(LOurs, CostPerRound(MapperRead, 1));
  AState.counters["records"] = CRecords;
  bench::ReportRatio(AState, "x_hand_written", LOurs, LHand);
}
BENCHMARK(BM_MapperRead)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

QUIL_DEFINE_CLASSES(TBenchRecord, TBenchOwner);

} // namespace quil
