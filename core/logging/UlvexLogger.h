/*
 * Declares the abstract logger that modules write through, the small types its calls carry and the
 * functions that hand loggers out. A call with arguments after its format enters an inline
 * template, which packs them into a TVarRec array on the stack and forwards a TVarRecs to the
 * virtual form of the same name; a plain title goes straight to a virtual form. Objects travel as
 * TLogObject, two pointers that put off the work of naming the object until an implementation
 * asks. UlvexLogger returns a named session rather than a private copy, so a colour, level or
 * active flag set through one reference applies to the others on that session.
 */
#pragma once
// The logging interface of every module and the factory that hands it out.
//
//   UlvexLogger()->EnterMethod(this, "Execute");
//   UlvexLogger()->LogWarning("Server %s answered %d", host, code);
//   if (auto log = UlvexLogger(); log->IsOn(TUlvexLevel::lvDebug)) log->LogText("Dump",
//   Expensive());
//
// Logging never raises and never fails; while logging is off every call returns at once.

#include "core/logging/UlvexFormat.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace quil {

// Only pointers to these classes appear below, so forward declarations are enough and a module
// that logs does not have to compile their headers.
class TStream;
class TStringList;
class TDataSet;
class TLogBackend;
class TLogViewerContext;

// Stored in one byte; a higher ordinal is more severe.
enum class TUlvexLevel : uint8_t { lvDebug, lvVerbose, lvMessage, lvWarning, lvError, lvFatal, lvControl };

// What kind of entry is written, as opposed to how severe it is. The ordinals carry no ranking:
// ltDebug is 11 and ltError is 6, so compare TUlvexLevel values when severity matters. A name
// inserted in the middle renumbers those after it, which matters wherever the one-byte value
// leaves the program.
enum class TUlvexLogEntryType : uint8_t {
  ltSeparator,
  ltEnterMethod,
  ltLeaveMethod,
  ltResetCallstack,
  ltMessage,
  ltWarning,
  ltError,
  ltInternalError,
  ltComment,
  ltVariableValue,
  ltCheckpoint,
  ltDebug,
  ltVerbose,
  ltFatal,
  ltConditional,
  ltAssert,
  ltText,
  ltBinary,
  ltGraphic,
  ltSource,
  ltObject,
  ltWebContent,
  ltSystem,
  ltMemoryStatistic,
  ltDatabaseResult,
  ltDatabaseStructure
};

// How the data of an entry is to be displayed. It is chosen separately from the entry type: the
// LogCustom calls for text, files and streams take both, and nothing in the signatures ties one to
// the other.
enum class TUlvexViewerId : uint8_t {
  viNone,
  viTitle,
  viData,
  viList,
  viValueList,
  viInspector,
  viTable,
  viWeb,
  viBinary,
  viHtmlSource,
  viJavaScriptSource,
  viVbScriptSource,
  viPerlSource,
  viSqlSource,
  viIniSource,
  viPythonSource,
  viXmlSource,
  viBitmap,
  viJpeg,
  viIcon,
  viMetafile
};

// The eight source languages, in the same order as the source viewers of TUlvexViewerId. siHtml is
// 0 and viHtmlSource is 9, siXml is 7 and viXmlSource is 16, so the distance is 9 throughout. A
// language added to one enumeration in a different place than in the other ends that
// correspondence.
enum class TUlvexSourceId : uint8_t { siHtml, siJavaScript, siVbScript, siPerl, siSql, siIni, siPython, siXml };

// Coarser than the Watch overloads: there is one wtInteger for integers of any width and one
// wtFloat for floating point. SendCustomWatch takes the value as text already, so this type is
// what tells a number from a string there.
enum class TUlvexWatchType : uint8_t {
  wtChar,
  wtString,
  wtInteger,
  wtFloat,
  wtBoolean,
  wtAddress,
  wtTimestamp,
  wtObject
};

// The values correspond one to one to the Clear methods of IUlvexLogger, but not in the same
// order: ccClearProcessFlow comes last here, after ccClearAll, while ClearProcessFlow is declared
// second. Match them by name, not by position.
enum class TUlvexControlCommandType : uint8_t {
  ccClearLog,
  ccClearWatches,
  ccClearAutoViews,
  ccClearAll,
  ccClearProcessFlow
};

// Enter and leave alternate, so an enter value is even and its leave is the next odd one:
// pfEnterThread is 2 and pfLeaveThread is 3. A new kind should be added as a pair at the end to
// keep this.
enum class TUlvexProcessFlowType : uint8_t {
  pfEnterMethod,
  pfLeaveMethod,
  pfEnterThread,
  pfLeaveThread,
  pfEnterProcess,
  pfLeaveProcess
};

// A colour as the system stores it: 0x00BBGGRR.
using TUlvexColor = int32_t;
// Red sits in the lowest byte, the reverse of the order used on web pages: pure blue would be
// 0xFF0000.
inline constexpr TUlvexColor clRed = 0x0000FF;

// The member names of an enumeration in ordinal order, for LogEnum.
using TUlvexEnumNames = std::span<const std::string_view>;
// The names of TUlvexLevel: "lvDebug" .. "lvControl".
TUlvexEnumNames UlvexLevelNames() noexcept;

// The class name of an object, as the log shows it ("TJobQueue"): the object's own
// ClassName() when it has one, else its dynamic C++ type without namespaces.
std::string UlvexClassNameOf(const std::type_info& AType);

// An object handed to the logger (the O forms, LogObject, ExceptionHandler). Built implicitly
// from a pointer to any class object; nothing about the object is looked at until an entry is
// really written.
class TLogObject {
public:
  // Leaves both pointers null through their member initialisers, the same state as a TLogObject
  // made from a null pointer.
  TLogObject() noexcept = default;
  // Needed for a literal nullptr: the template below cannot deduce T from it, so without this
  // constructor passing nullptr as the instance would not compile.
  TLogObject(std::nullptr_t) noexcept {}
  // Restricted to class types so that a const char* never turns into a TLogObject. That keeps
  // EnterMethod("Execute") on the text forms while EnterMethod(this, "Execute") takes the object
  // form. The static type T is captured here, as the address of its operation table, because the
  // stored pointer is a plain const void* and no longer knows it. A null pointer stores no table.
  template <typename T>
  requires std::is_class_v<T> TLogObject(const T* AInstance)
  noexcept : FInstance(AInstance), FOps(AInstance != nullptr ? &OpsOf<T> : nullptr) {}

  bool Assigned() const noexcept { return FInstance != nullptr; }
  const void* Instance() const noexcept { return FInstance; }
  // Empty for null.
  std::string ClassName() const { return FOps != nullptr ? FOps->ClassName(FInstance) : std::string(); }
  // The object as a viewer context, or null when it is none.
  const TLogViewerContext* AsViewerContext() const noexcept {
    // Testing FOps covers the null object too, since the two fields are set or null together.
    return FOps != nullptr ? FOps->AsViewerContext(FInstance) : nullptr;
  }

private:
  // A hand-made virtual table: one function pointer for each question the logger may ask about an
  // object. It lets unrelated classes be passed without a common base class and keeps a TLogObject
  // at two pointers, with no allocation.
  struct TOps {
    std::string (*ClassName)(const void*);
    const TLogViewerContext* (*AsViewerContext)(const void*) noexcept;
  };

  // Picks the source of the name at compile time from the static type T. ClassName() is used if it
  // can be called on a const object and its result can build a std::string; a non-const
  // ClassName() does not qualify and the next branch is tried. With virtual functions, typeid
  // reads the real type from the object, so a TDerived passed as const TBase* is named TDerived.
  // Without them only T is known, and the same object would be named TBase.
  template <typename T>
  static std::string ClassNameOfInstance(const void* AInstance) {
    // The cast back must name the same T that the constructor received, which holds because the
    // table holding this function was selected by that T.
    const T* object = static_cast<const T*>(AInstance);
    // The typeid branches must stay behind this test: a class that reports a name of its own would
    // otherwise be logged under its C++ name.
    if constexpr (requires { std::string(object->ClassName()); })
      return std::string(object->ClassName());
    else if constexpr (std::is_polymorphic_v<T>)
      return UlvexClassNameOf(typeid(*object));
    else
      return UlvexClassNameOf(typeid(T));
  }
  // Defined after the class. It is instantiated for each T whose table is used, so its answer is
  // also settled by the static type.
  template <typename T>
  static const TLogViewerContext* ViewerContextOfInstance(const void* AInstance) noexcept;

  // One constant table per T, built at compile time with static lifetime. FOps can therefore hold
  // its address without owning anything, and objects logged during static initialisation already
  // find it filled in.
  template <typename T>
  static constexpr TOps OpsOf{&ClassNameOfInstance<T>, &ViewerContextOfInstance<T>};

  // Borrowed, never freed here. The object must still be alive when ClassName() or
  // AsViewerContext() is called, so a TLogObject is meant to last for one logging call and not to
  // be stored.
  const void* FInstance = nullptr;
  // Null exactly when FInstance is null; each constructor keeps to this. The functions in the
  // table rely on it, since they dereference or convert the instance without testing it.
  const TOps* FOps = nullptr;
};

// Returned by TrackMethod: logs the leave of the method when the last reference goes.
class IUlvexMethodTracker {
public:
  // The interface has no other method because its lifetime is its whole meaning: the
  // implementation does its work in its destructor, which has to be virtual to be reached when a
  // tracker is destroyed through this type.
  virtual ~IUlvexMethodTracker() = default;
};
using TUlvexMethodTracker = std::shared_ptr<IUlvexMethodTracker>;

// Forms of each operation, in this order of the virtual table: the basic form, the form with a
// leading level (L), the form whose text is a format followed by its arguments (F), and the
// forms with an object instance before the text (O). Forms without a level log at the level
// their name implies or at the back end's default level.
#define QUIL_ULVEX_FMT_FORMS(NAME, RESULT)                                                                             \
  template <VarRecArgument... TArgs>                                                                                   \
  requires(sizeof...(TArgs) > 0) RESULT NAME(std::string_view AFormat, const TArgs&... AArgs) {                        \
    const TVarRec args[] = {TVarRec(AArgs)...};                                                                        \
    return NAME(AFormat, TVarRecs(args));                                                                              \
  }                                                                                                                    \
  template <VarRecArgument... TArgs>                                                                                   \
  requires(sizeof...(TArgs) > 0) RESULT NAME(TUlvexLevel ALevel, std::string_view AFormat, const TArgs&... AArgs) {    \
    const TVarRec args[] = {TVarRec(AArgs)...};                                                                        \
    return NAME(ALevel, AFormat, TVarRecs(args));                                                                      \
  }
// The counterpart of the forms above for calls that name an object. The instance parameter is a
// TLogObject and not a template parameter, so that the implicit conversion from this still
// applies. The forwarded call does not come back to the template: a TVarRecs fits the virtual form
// exactly, and on an equal match the compiler prefers a function that is not a template. Each
// macro user must have virtual forms with this parameter order, or the body does not compile.
#define QUIL_ULVEX_OBJ_FMT_FORMS(NAME, RESULT)                                                                         \
  template <VarRecArgument... TArgs>                                                                                   \
  requires(sizeof...(TArgs) > 0) RESULT NAME(const TLogObject& AInstance, std::string_view AFormat,                    \
                                             const TArgs&... AArgs) {                                                  \
    const TVarRec args[] = {TVarRec(AArgs)...};                                                                        \
    return NAME(AInstance, AFormat, TVarRecs(args));                                                                   \
  }                                                                                                                    \
  template <VarRecArgument... TArgs>                                                                                   \
  requires(sizeof...(TArgs) > 0) RESULT NAME(TUlvexLevel ALevel, const TLogObject& AInstance,                          \
                                             std::string_view AFormat, const TArgs&... AArgs) {                        \
    const TVarRec args[] = {TVarRec(AArgs)...};                                                                        \
    return NAME(ALevel, AInstance, AFormat, TVarRecs(args));                                                           \
  }
// For operations whose name already states the level, so no variant with a leading TUlvexLevel is
// generated. The demand for at least one argument separates text from format: LogWarning("Disk
// 100% full") selects the plain title form, and only LogWarning("Disk %d%% full", 100) is passed
// on as a format.
#define QUIL_ULVEX_FMT_FORM(NAME)                                                                                      \
  template <VarRecArgument... TArgs>                                                                                   \
  requires(sizeof...(TArgs) > 0) void NAME(std::string_view AFormat, const TArgs&... AArgs) {                          \
    const TVarRec args[] = {TVarRec(AArgs)...};                                                                        \
    NAME(AFormat, TVarRecs(args));                                                                                     \
  }

// Virtual functions do the work; the inline overloads near the end only convert arguments and
// forward. The declaration order of the virtuals fixes the table layout, so code that inserts or
// moves one must be rebuilt together with its callers. A class that overrides one form hides the
// other overloads of that name when used through its own type, so call through this interface. The
// protected destructor makes a delete through IUlvexLogger* a compile error.
class IUlvexLogger {
public:
  // {6130C126-1070-4094-BDFA-E54CD6398050}
  static constexpr std::string_view IID = "{6130C126-1070-4094-BDFA-E54CD6398050}";

  // Arguments are evaluated by the caller before any logging call starts, even one that then
  // returns at once. Ask this first when building the text is costly, and pass the level that the
  // entry itself will use.
  virtual bool IsOn(TUlvexLevel ALevel) const noexcept = 0;
  virtual bool IsOn() const noexcept = 0;
  virtual void LogSeparator() = 0;
  virtual void LogSeparator(TUlvexLevel ALevel) = 0;
  virtual void ResetCallstack() = 0;
  virtual void ResetCallstack(TUlvexLevel ALevel) = 0;

  // Keep the result in a named local variable. Written as a bare statement, the call drops its
  // reference at the semicolon, so the leave would be logged before the body of the method runs.
  // Held in a local, it goes at the end of the scope, on an early return or a thrown exception as
  // well.
  virtual TUlvexMethodTracker TrackMethod(std::string_view AMethodName) = 0;
  virtual TUlvexMethodTracker TrackMethod(TUlvexLevel ALevel, std::string_view AMethodName) = 0;
  // The variadic templates at the end of the class arrive here. The array behind AArgs is a local
  // of the calling template and is gone once the call returns, so an implementation has to finish
  // formatting before then, also for a tracker that outlives the call.
  virtual TUlvexMethodTracker TrackMethod(std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual TUlvexMethodTracker TrackMethod(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual TUlvexMethodTracker TrackMethod(const TLogObject& AInstance, std::string_view AMethodName) = 0;
  virtual TUlvexMethodTracker TrackMethod(TUlvexLevel ALevel, const TLogObject& AInstance,
                                          std::string_view AMethodName) = 0;
  virtual TUlvexMethodTracker TrackMethod(const TLogObject& AInstance, std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual TUlvexMethodTracker TrackMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AFormat,
                                          TVarRecs AArgs) = 0;

  // Nothing ties this to a LeaveMethod. A return or an exception between the two skips the leave
  // and the nesting in the log stays open, so use TrackMethod where a method has more than one way
  // out.
  virtual void EnterMethod(std::string_view AMethodName) = 0;
  virtual void EnterMethod(TUlvexLevel ALevel, std::string_view AMethodName) = 0;
  virtual void EnterMethod(std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual void EnterMethod(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) = 0;
  // A call with this as its first argument lands here because a class pointer converts to
  // TLogObject and not to std::string_view.
  virtual void EnterMethod(const TLogObject& AInstance, std::string_view AMethodName) = 0;
  virtual void EnterMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AMethodName) = 0;
  virtual void EnterMethod(const TLogObject& AInstance, std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual void EnterMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AFormat,
                           TVarRecs AArgs) = 0;

  // To be called with the same name and level as the matching EnterMethod; the signature takes no
  // handle that could connect the two.
  virtual void LeaveMethod(std::string_view AMethodName) = 0;
  virtual void LeaveMethod(TUlvexLevel ALevel, std::string_view AMethodName) = 0;
  virtual void LeaveMethod(std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual void LeaveMethod(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual void LeaveMethod(const TLogObject& AInstance, std::string_view AMethodName) = 0;
  virtual void LeaveMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AMethodName) = 0;
  virtual void LeaveMethod(const TLogObject& AInstance, std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual void LeaveMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AFormat,
                           TVarRecs AArgs) = 0;

  // Threads and processes have no object forms, which is why only the plain format macro is
  // applied to them at the end of the class.
  virtual void EnterThread(std::string_view AThreadName) = 0;
  virtual void EnterThread(TUlvexLevel ALevel, std::string_view AThreadName) = 0;
  virtual void EnterThread(std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual void EnterThread(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual void LeaveThread(std::string_view AThreadName) = 0;
  virtual void LeaveThread(TUlvexLevel ALevel, std::string_view AThreadName) = 0;
  virtual void LeaveThread(std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual void LeaveThread(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) = 0;

  virtual void EnterProcess() = 0;
  virtual void EnterProcess(TUlvexLevel ALevel) = 0;
  virtual void EnterProcess(std::string_view AProcessName) = 0;
  virtual void EnterProcess(TUlvexLevel ALevel, std::string_view AProcessName) = 0;
  virtual void EnterProcess(std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual void EnterProcess(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual void LeaveProcess() = 0;
  virtual void LeaveProcess(TUlvexLevel ALevel) = 0;
  virtual void LeaveProcess(std::string_view AProcessName) = 0;
  virtual void LeaveProcess(TUlvexLevel ALevel, std::string_view AProcessName) = 0;
  virtual void LeaveProcess(std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual void LeaveProcess(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) = 0;

  // TUlvexColor is only another name for int32_t, so the compiler accepts any integer as a colour.
  // The level cannot be mistaken for one: TUlvexLevel is a scoped enumeration and does not convert
  // to an integer, so LogColored(TUlvexLevel::lvError, clRed, "Stopped") is unambiguous.
  virtual void LogColored(TUlvexColor AColor, std::string_view ATitle) = 0;
  virtual void LogColored(TUlvexLevel ALevel, TUlvexColor AColor, std::string_view ATitle) = 0;
  virtual void LogColored(TUlvexColor AColor, std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual void LogColored(TUlvexLevel ALevel, TUlvexColor AColor, std::string_view AFormat, TVarRecs AArgs) = 0;

  virtual void LogDebug(std::string_view ATitle) = 0;
  virtual void LogDebug(std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual void LogVerbose(std::string_view ATitle) = 0;
  virtual void LogVerbose(std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual void LogMessage(std::string_view ATitle) = 0;
  virtual void LogMessage(std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual void LogWarning(std::string_view ATitle) = 0;
  virtual void LogWarning(std::string_view AFormat, TVarRecs AArgs) = 0;

  // AValue is the position in ATypeInfo: with UlvexLevelNames() a value of 3 stands for
  // "lvWarning". The names must therefore start at ordinal 0 and leave no gaps. A scoped
  // enumeration has to be cast to int by the caller. The span does not own the names, so the table
  // behind it should be a constant.
  virtual void LogEnum(std::string_view ATitle, TUlvexEnumNames ATypeInfo, int AValue) = 0;
  virtual void LogEnum(TUlvexLevel ALevel, std::string_view ATitle, TUlvexEnumNames ATypeInfo, int AValue) = 0;

  virtual void LogError(std::string_view ATitle) = 0;
  virtual void LogError(std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual void LogFatal(std::string_view ATitle) = 0;
  virtual void LogFatal(std::string_view AFormat, TVarRecs AArgs) = 0;

  // ACondition is an ordinary parameter and no macro is involved, so the condition and the text
  // arguments are evaluated on each call, whether or not anything is logged.
  virtual void LogAssert(bool ACondition, std::string_view ATitle) = 0;
  virtual void LogAssert(bool ACondition, std::string_view AFormat, TVarRecs AArgs) = 0;
  virtual void LogAssigned(std::string_view ATitle, const void* APointer) = 0;
  virtual void LogAssigned(TUlvexLevel ALevel, std::string_view ATitle, const void* APointer) = 0;
  virtual void LogConditional(bool ACondition, std::string_view ATitle) = 0;
  virtual void LogConditional(bool ACondition, std::string_view AFormat, TVarRecs AArgs) = 0;
  // The level in front stays distinct from the condition because a scoped enumeration does not
  // convert to bool; with a plain one, a level could be taken for ACondition.
  virtual void LogConditional(TUlvexLevel ALevel, bool ACondition, std::string_view ATitle) = 0;
  virtual void LogConditional(TUlvexLevel ALevel, bool ACondition, std::string_view AFormat, TVarRecs AArgs) = 0;

  virtual void AddCheckpoint() = 0;
  virtual void AddCheckpoint(TUlvexLevel ALevel) = 0;
  // The named form needs both strings; a single string matches none of the AddCheckpoint forms.
  virtual void AddCheckpoint(std::string_view AName, std::string_view ADetails) = 0;
  virtual void AddCheckpoint(TUlvexLevel ALevel, std::string_view AName, std::string_view ADetails) = 0;
  virtual void ResetCheckpoint() = 0;
  virtual void ResetCheckpoint(std::string_view AName) = 0;

  virtual void LogChar(std::string_view AName, char AValue) = 0;
  virtual void LogChar(TUlvexLevel ALevel, std::string_view AName, char AValue) = 0;
  // A std::string_view carries its length, so the value may be part of a longer buffer or contain
  // zero characters. Do not pass a const char* that may be null: building the view from it is
  // undefined before the logger is even reached.
  virtual void LogString(std::string_view AName, std::string_view AValue) = 0;
  virtual void LogString(TUlvexLevel ALevel, std::string_view AName, std::string_view AValue) = 0;
  // Takes char16_t text, written u"..." in source. A wchar_t literal, L"...", is a different type
  // and does not convert.
  virtual void LogWideString(std::string_view AName, std::u16string_view AValue) = 0;
  virtual void LogWideString(TUlvexLevel ALevel, std::string_view AName, std::u16string_view AValue) = 0;
  // The pointer is handed over as it is, with no length, so the text has to end with a zero
  // character.
  virtual void LogPChar(std::string_view AName, const char* AValue) = 0;
  virtual void LogPChar(TUlvexLevel ALevel, std::string_view AName, const char* AValue) = 0;
  virtual void LogPWideChar(std::string_view AName, const char16_t* AValue) = 0;
  virtual void LogPWideChar(TUlvexLevel ALevel, std::string_view AName, const char16_t* AValue) = 0;

// Declares four virtuals for each integer type: with and without a level, each with and without a
// hex flag. The two forms of three parameters do not collide, because one starts with a
// TUlvexLevel and the other with a name. Seven uses for the Log group give 28 table entries, and
// the Watch group below uses the macro again.
#define QUIL_ULVEX_INT_LOG(NAME, TYPE)                                                                                 \
  virtual void NAME(std::string_view AName, TYPE AValue) = 0;                                                          \
  virtual void NAME(TUlvexLevel ALevel, std::string_view AName, TYPE AValue) = 0;                                      \
  virtual void NAME(std::string_view AName, TYPE AValue, bool AIncludeHex) = 0;                                        \
  virtual void NAME(TUlvexLevel ALevel, std::string_view AName, TYPE AValue, bool AIncludeHex) = 0;
  // The named forms accept any integer and narrow it silently to their own width: LogByte("Size",
  // 300) passes 44, that is 300 minus 256. Choose the form that fits the variable, or LogValue,
  // which selects by type.
  QUIL_ULVEX_INT_LOG(LogInteger, int32_t)
  QUIL_ULVEX_INT_LOG(LogCardinal, uint32_t)
  QUIL_ULVEX_INT_LOG(LogShortint, int8_t)
  QUIL_ULVEX_INT_LOG(LogSmallint, int16_t)
  QUIL_ULVEX_INT_LOG(LogInt64, int64_t)
  QUIL_ULVEX_INT_LOG(LogByte, uint8_t)
  QUIL_ULVEX_INT_LOG(LogWord, uint16_t)

#define QUIL_ULVEX_VALUE_LOG(NAME, TYPE)                                                                               \
  virtual void NAME(std::string_view AName, TYPE AValue) = 0;                                                          \
  virtual void NAME(TUlvexLevel ALevel, std::string_view AName, TYPE AValue) = 0;
  QUIL_ULVEX_VALUE_LOG(LogSingle, float)
  QUIL_ULVEX_VALUE_LOG(LogDouble, double)
  QUIL_ULVEX_VALUE_LOG(LogExtended, long double)
  QUIL_ULVEX_VALUE_LOG(LogCurrency, double)
  QUIL_ULVEX_VALUE_LOG(LogBoolean, bool)
  QUIL_ULVEX_VALUE_LOG(LogPointer, const void*)
  QUIL_ULVEX_VALUE_LOG(LogDateTime, double)

  QUIL_ULVEX_VALUE_LOG(LogValue, std::string_view)
  QUIL_ULVEX_VALUE_LOG(LogValue, std::u16string_view)
  QUIL_ULVEX_VALUE_LOG(LogValue, const char*)
  QUIL_ULVEX_VALUE_LOG(LogValue, int32_t)
  QUIL_ULVEX_VALUE_LOG(LogValue, int8_t)
  QUIL_ULVEX_VALUE_LOG(LogValue, int16_t)
  QUIL_ULVEX_VALUE_LOG(LogValue, int64_t)
  QUIL_ULVEX_VALUE_LOG(LogValue, uint8_t)
  QUIL_ULVEX_VALUE_LOG(LogValue, uint16_t)
  QUIL_ULVEX_VALUE_LOG(LogValue, uint32_t)
  QUIL_ULVEX_VALUE_LOG(LogValue, long double)
  QUIL_ULVEX_VALUE_LOG(LogValue, bool)

  virtual void LogText(std::string_view ATitle, std::string_view AText) = 0;
  virtual void LogText(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AText) = 0;
  // With one string it is the file name; with two, the title comes first and the file name second.
  // The same order holds for the HTML, binary, source and graphic files.
  virtual void LogTextFile(std::string_view AFileName) = 0;
  virtual void LogTextFile(TUlvexLevel ALevel, std::string_view AFileName) = 0;
  virtual void LogTextFile(std::string_view ATitle, std::string_view AFileName) = 0;
  virtual void LogTextFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) = 0;
  // The stream pointer is not const because reading a stream moves its position; a caller that
  // goes on using the stream should not count on finding the position where it was.
  virtual void LogTextStream(std::string_view ATitle, TStream* AStream) = 0;
  virtual void LogTextStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) = 0;

  virtual void LogHtml(std::string_view ATitle, std::string_view AHtml) = 0;
  virtual void LogHtml(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AHtml) = 0;
  virtual void LogHtmlFile(std::string_view AFileName) = 0;
  virtual void LogHtmlFile(TUlvexLevel ALevel, std::string_view AFileName) = 0;
  virtual void LogHtmlFile(std::string_view ATitle, std::string_view AFileName) = 0;
  virtual void LogHtmlFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) = 0;
  virtual void LogHtmlStream(std::string_view ATitle, TStream* AStream) = 0;
  virtual void LogHtmlStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) = 0;

  virtual void LogBinaryStream(std::string_view ATitle, TStream* AStream) = 0;
  virtual void LogBinaryStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) = 0;
  virtual void LogBinaryFile(std::string_view AFileName) = 0;
  virtual void LogBinaryFile(TUlvexLevel ALevel, std::string_view AFileName) = 0;
  virtual void LogBinaryFile(std::string_view ATitle, std::string_view AFileName) = 0;
  virtual void LogBinaryFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) = 0;

// Declares four file forms and two stream forms for a picture format, 24 virtuals for the four
// formats below. FILE is a macro parameter here, replaced by the method name, and has nothing to
// do with the C library type.
#define QUIL_ULVEX_GRAPHIC_LOG(FILE, STREAM)                                                                           \
  virtual void FILE(std::string_view AFileName) = 0;                                                                   \
  virtual void FILE(TUlvexLevel ALevel, std::string_view AFileName) = 0;                                               \
  virtual void FILE(std::string_view ATitle, std::string_view AFileName) = 0;                                          \
  virtual void FILE(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) = 0;                      \
  virtual void STREAM(std::string_view ATitle, TStream* AStream) = 0;                                                  \
  virtual void STREAM(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) = 0;
  QUIL_ULVEX_GRAPHIC_LOG(LogBitmapFile, LogBitmapStream)
  QUIL_ULVEX_GRAPHIC_LOG(LogJpegFile, LogJpegStream)
  QUIL_ULVEX_GRAPHIC_LOG(LogIconFile, LogIconStream)
  QUIL_ULVEX_GRAPHIC_LOG(LogMetafileFile, LogMetafileStream)

  virtual void LogCustomContext(std::string_view ATitle, TUlvexLogEntryType ALogEntryType,
                                const TLogObject& AContext) = 0;
  // Any class object compiles as AContext, since the parameter is a TLogObject. Only a static type
  // derived from TLogViewerContext yields a context from AsViewerContext(); others yield null, so
  // an implementation has to expect null.
  virtual void LogCustomContext(TUlvexLevel ALevel, std::string_view ATitle, TUlvexLogEntryType ALogEntryType,
                                const TLogObject& AContext) = 0;
  // Both identifiers are scoped enumerations, so swapping them does not compile, but an unsuitable
  // pair does. For an SQL text, for example, ltSource goes with viSqlSource.
  virtual void LogCustomText(std::string_view ATitle, std::string_view AText, TUlvexLogEntryType ALogEntryType,
                             TUlvexViewerId AViewerId) = 0;
  virtual void LogCustomText(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AText,
                             TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) = 0;
  virtual void LogCustomFile(std::string_view AFileName, TUlvexLogEntryType ALogEntryType,
                             TUlvexViewerId AViewerId) = 0;
  virtual void LogCustomFile(TUlvexLevel ALevel, std::string_view AFileName, TUlvexLogEntryType ALogEntryType,
                             TUlvexViewerId AViewerId) = 0;
  virtual void LogCustomFile(std::string_view ATitle, std::string_view AFileName, TUlvexLogEntryType ALogEntryType,
                             TUlvexViewerId AViewerId) = 0;
  virtual void LogCustomFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName,
                             TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) = 0;
  virtual void LogCustomStream(std::string_view ATitle, TStream* AStream, TUlvexLogEntryType ALogEntryType,
                               TUlvexViewerId AViewerId) = 0;
  virtual void LogCustomStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream,
                               TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) = 0;

  virtual void LogSql(std::string_view ATitle, std::string_view ASql) = 0;
  virtual void LogSql(TUlvexLevel ALevel, std::string_view ATitle, std::string_view ASql) = 0;
  virtual void LogSource(std::string_view ATitle, std::string_view ASource, TUlvexSourceId AId) = 0;
  virtual void LogSource(TUlvexLevel ALevel, std::string_view ATitle, std::string_view ASource, TUlvexSourceId AId) = 0;
  virtual void LogSourceFile(std::string_view AFileName, TUlvexSourceId AId) = 0;
  virtual void LogSourceFile(TUlvexLevel ALevel, std::string_view AFileName, TUlvexSourceId AId) = 0;
  virtual void LogSourceFile(std::string_view ATitle, std::string_view AFileName, TUlvexSourceId AId) = 0;
  virtual void LogSourceFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName,
                             TUlvexSourceId AId) = 0;
  virtual void LogSourceStream(std::string_view ATitle, TStream* AStream, TUlvexSourceId AId) = 0;
  virtual void LogSourceStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream, TUlvexSourceId AId) = 0;

  // Here the title comes first and the object second, the reverse of the method forms, where the
  // instance stands before the text.
  virtual void LogObject(std::string_view ATitle, const TLogObject& AInstance) = 0;
  virtual void LogObject(TUlvexLevel ALevel, std::string_view ATitle, const TLogObject& AInstance) = 0;
  virtual void LogStringList(std::string_view ATitle, const TStringList* AStrings) = 0;
  virtual void LogStringList(TUlvexLevel ALevel, std::string_view ATitle, const TStringList* AStrings) = 0;
  virtual void LogStream(std::string_view ATitle, TStream* AStream) = 0;
  virtual void LogStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) = 0;
  // The caller vouches for ASize readable bytes at APointer. The size is a signed 32-bit number,
  // so at most 2147483647 bytes can be described; a size_t of 3000000000 would arrive as
  // -1294967296.
  virtual void LogMemory(std::string_view ATitle, const void* APointer, int32_t ASize) = 0;
  virtual void LogMemory(TUlvexLevel ALevel, std::string_view ATitle, const void* APointer, int32_t ASize) = 0;

  virtual void LogMemoryStatistic() = 0;
  virtual void LogMemoryStatistic(TUlvexLevel ALevel) = 0;
  virtual void LogMemoryStatistic(std::string_view ATitle) = 0;
  virtual void LogMemoryStatistic(TUlvexLevel ALevel, std::string_view ATitle) = 0;
  virtual void LogSystem() = 0;
  virtual void LogSystem(TUlvexLevel ALevel) = 0;
  virtual void LogSystem(std::string_view ATitle) = 0;
  virtual void LogSystem(TUlvexLevel ALevel, std::string_view ATitle) = 0;

  virtual void LogDataSet(std::string_view ATitle, const TDataSet* ADataSet, bool ARestoreRecNo) = 0;
  virtual void LogDataSet(TUlvexLevel ALevel, std::string_view ATitle, const TDataSet* ADataSet,
                          bool ARestoreRecNo) = 0;
  virtual void LogDataSetSchema(std::string_view ATitle, const TDataSet* ADataSet) = 0;
  virtual void LogDataSetSchema(TUlvexLevel ALevel, std::string_view ATitle, const TDataSet* ADataSet) = 0;

  // The calling thread's last Windows error (GetLastError); at the error level when AAsError.
  virtual void LogLastError(std::string_view ATitle, bool AAsError) = 0;
  // For a code that was saved earlier. The thread's last error can be overwritten by the next
  // system call, so when anything runs between the failure and the logging, read the code at once
  // and pass it here.
  virtual void LogWin32Error(std::string_view ATitle, uint32_t AErrorCode, bool AAsError) = 0;
  // The exception being handled, with ATitle in front of its message.
  virtual void LogException(std::string_view ATitle) = 0;
  // Takes the exception explicitly, so unlike the form above it can also be used outside a catch
  // block, for an exception object that was kept.
  virtual void LogException(const std::exception& AException, std::string_view ATitle) = 0;
  virtual void ExceptionHandler(const TLogObject& ASender, const std::exception& AException) = 0;

  // A counter is identified by its name alone, so the calls that raise, lower and reset it must
  // spell the name alike.
  virtual void IncCounter(std::string_view AName) = 0;
  virtual void IncCounter(TUlvexLevel ALevel, std::string_view AName) = 0;
  virtual void DecCounter(std::string_view AName) = 0;
  virtual void DecCounter(TUlvexLevel ALevel, std::string_view AName) = 0;
  virtual void ResetCounter(std::string_view AName) = 0;

  // The watch group repeats the pattern of the Log group with the same two macros, which is why
  // they are undefined only after this block. The named forms fix the type; the Watch overloads
  // further down choose it from the argument.
  QUIL_ULVEX_VALUE_LOG(WatchChar, char)
  QUIL_ULVEX_VALUE_LOG(WatchString, std::string_view)
  QUIL_ULVEX_VALUE_LOG(WatchWideString, std::u16string_view)
  QUIL_ULVEX_VALUE_LOG(WatchPChar, const char*)
  QUIL_ULVEX_VALUE_LOG(WatchPWideChar, const char16_t*)
  QUIL_ULVEX_INT_LOG(WatchInteger, int32_t)
  QUIL_ULVEX_INT_LOG(WatchCardinal, uint32_t)
  QUIL_ULVEX_INT_LOG(WatchShortint, int8_t)
  QUIL_ULVEX_INT_LOG(WatchSmallint, int16_t)
  QUIL_ULVEX_INT_LOG(WatchInt64, int64_t)
  QUIL_ULVEX_INT_LOG(WatchByte, uint8_t)
  QUIL_ULVEX_INT_LOG(WatchWord, uint16_t)
  QUIL_ULVEX_VALUE_LOG(WatchSingle, float)
  QUIL_ULVEX_VALUE_LOG(WatchDouble, double)
  QUIL_ULVEX_VALUE_LOG(WatchExtended, long double)
  QUIL_ULVEX_VALUE_LOG(WatchCurrency, double)
  QUIL_ULVEX_VALUE_LOG(WatchBoolean, bool)
  QUIL_ULVEX_VALUE_LOG(WatchDateTime, double)
  QUIL_ULVEX_VALUE_LOG(WatchPointer, const void*)

  QUIL_ULVEX_VALUE_LOG(Watch, std::string_view)
  QUIL_ULVEX_VALUE_LOG(Watch, std::u16string_view)
  QUIL_ULVEX_VALUE_LOG(Watch, const char*)
  QUIL_ULVEX_VALUE_LOG(Watch, int32_t)
  QUIL_ULVEX_VALUE_LOG(Watch, uint32_t)
  QUIL_ULVEX_VALUE_LOG(Watch, int8_t)
  QUIL_ULVEX_VALUE_LOG(Watch, int16_t)
  QUIL_ULVEX_VALUE_LOG(Watch, uint8_t)
  QUIL_ULVEX_VALUE_LOG(Watch, uint16_t)
  QUIL_ULVEX_VALUE_LOG(Watch, int64_t)
  QUIL_ULVEX_VALUE_LOG(Watch, long double)
  QUIL_ULVEX_VALUE_LOG(Watch, bool)
#undef QUIL_ULVEX_INT_LOG
#undef QUIL_ULVEX_VALUE_LOG
#undef QUIL_ULVEX_GRAPHIC_LOG

  virtual void ClearLog() = 0;
  virtual void ClearProcessFlow() = 0;
  virtual void ClearWatches() = 0;
  virtual void ClearAutoViews() = 0;
  virtual void ClearAll() = 0;

  // The direct way in for entries that no other method covers: the caller supplies type, viewer
  // and data itself.
  virtual void SendCustomLogEntry(std::string_view ATitle, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId,
                                  TStream* AData) = 0;
  virtual void SendCustomLogEntry(TUlvexLevel ALevel, std::string_view ATitle, TUlvexLogEntryType ALogEntryType,
                                  TUlvexViewerId AViewerId, TStream* AData) = 0;
  // AValue is already formatted, so the caller must keep the text in agreement with AWatchType; a
  // value of "12" can be sent as wtInteger or as wtString.
  virtual void SendCustomWatch(std::string_view AName, std::string_view AValue, TUlvexWatchType AWatchType) = 0;
  virtual void SendCustomWatch(TUlvexLevel ALevel, std::string_view AName, std::string_view AValue,
                               TUlvexWatchType AWatchType) = 0;
  virtual void SendCustomControlCommand(TUlvexControlCommandType AControlCommandType, TStream* AData) = 0;
  virtual void SendCustomControlCommand(TUlvexLevel ALevel, TUlvexControlCommandType AControlCommandType,
                                        TStream* AData) = 0;
  virtual void SendCustomProcessFlow(std::string_view ATitle, TUlvexProcessFlowType AProcessFlowType) = 0;
  virtual void SendCustomProcessFlow(TUlvexLevel ALevel, std::string_view ATitle,
                                     TUlvexProcessFlowType AProcessFlowType) = 0;

  // The colour is kept by the logger between calls, in contrast to LogColored, which takes one for
  // a single entry. The same goes for name, active flag and level: they belong to the session, so
  // a module that changes one briefly should read the old value first and put it back.
  virtual void ResetColor() = 0;
  virtual TUlvexColor GetColor() const = 0;
  virtual void SetColor(TUlvexColor AValue) = 0;
  virtual std::string GetName() const = 0;
  virtual void SetName(std::string_view AValue) = 0;
  virtual TLogBackend* GetParent() const = 0;
  virtual bool GetActive() const = 0;
  virtual void SetActive(bool AValue) = 0;
  virtual TUlvexLevel GetLevel() const = 0;
  virtual void SetLevel(TUlvexLevel AValue) = 0;

  // The format forms with their arguments written out: LogWarning("Port %d in use", port).
  QUIL_ULVEX_FMT_FORMS(TrackMethod, TUlvexMethodTracker)
  QUIL_ULVEX_OBJ_FMT_FORMS(TrackMethod, TUlvexMethodTracker)
  QUIL_ULVEX_FMT_FORMS(EnterMethod, void)
  QUIL_ULVEX_OBJ_FMT_FORMS(EnterMethod, void)
  QUIL_ULVEX_FMT_FORMS(LeaveMethod, void)
  QUIL_ULVEX_OBJ_FMT_FORMS(LeaveMethod, void)
  QUIL_ULVEX_FMT_FORMS(EnterThread, void)
  QUIL_ULVEX_FMT_FORMS(LeaveThread, void)
  QUIL_ULVEX_FMT_FORMS(EnterProcess, void)
  QUIL_ULVEX_FMT_FORMS(LeaveProcess, void)
  QUIL_ULVEX_FMT_FORM(LogDebug)
  QUIL_ULVEX_FMT_FORM(LogVerbose)
  QUIL_ULVEX_FMT_FORM(LogMessage)
  QUIL_ULVEX_FMT_FORM(LogWarning)
  QUIL_ULVEX_FMT_FORM(LogError)
  QUIL_ULVEX_FMT_FORM(LogFatal)

  template <VarRecArgument... TArgs>
  requires(sizeof...(TArgs) > 0) void LogColored(TUlvexColor AColor, std::string_view AFormat, const TArgs&... AArgs) {
    // The array must be a named local: it has to exist until the forwarded call returns. This
    // operation is written out instead of using the macros because the colour stands between the
    // level and the format.
    const TVarRec args[] = {TVarRec(AArgs)...};
    LogColored(AColor, AFormat, TVarRecs(args));
  }
  template <VarRecArgument... TArgs>
  requires(sizeof...(TArgs) > 0) void LogColored(TUlvexLevel ALevel, TUlvexColor AColor, std::string_view AFormat,
                                                 const TArgs&... AArgs) {
    const TVarRec args[] = {TVarRec(AArgs)...};
    LogColored(ALevel, AColor, AFormat, TVarRecs(args));
  }
  template <VarRecArgument... TArgs>
  requires(sizeof...(TArgs) > 0) void LogAssert(bool ACondition, std::string_view AFormat, const TArgs&... AArgs) {
    // The condition is passed on untested, so the arguments are packed even when nothing will come
    // of it; the decision is left to the virtual form.
    const TVarRec args[] = {TVarRec(AArgs)...};
    LogAssert(ACondition, AFormat, TVarRecs(args));
  }
  template <VarRecArgument... TArgs>
  requires(sizeof...(TArgs) > 0) void LogConditional(bool ACondition, std::string_view AFormat, const TArgs&... AArgs) {
    const TVarRec args[] = {TVarRec(AArgs)...};
    LogConditional(ACondition, AFormat, TVarRecs(args));
  }
  template <VarRecArgument... TArgs>
  requires(sizeof...(TArgs) > 0) void LogConditional(TUlvexLevel ALevel, bool ACondition, std::string_view AFormat,
                                                     const TArgs&... AArgs) {
    // With the level, the condition and the format all fixed in front, only what follows the
    // format is packed, so the first placeholder belongs to the first argument after AFormat.
    const TVarRec args[] = {TVarRec(AArgs)...};
    LogConditional(ALevel, ACondition, AFormat, TVarRecs(args));
  }

  // std::string values pick the string forms, doubles the Extended forms.
  void LogValue(std::string_view AName, const std::string& AValue) {
    // The explicit conversion selects the virtual string_view form. Passing AValue unchanged would
    // match this overload again and recurse without end.
    LogValue(AName, std::string_view(AValue));
  }
  void LogValue(TUlvexLevel ALevel, std::string_view AName, const std::string& AValue) {
    LogValue(ALevel, AName, std::string_view(AValue));
  }
  // Without this overload a double would be ambiguous: its conversions to long double, to each
  // integer type and to bool rank the same. A float comes here too, by promotion. Currency amounts
  // and dates are also doubles and would be logged as plain numbers, so they need LogCurrency and
  // LogDateTime. A char has no overload either and is promoted to int, so 'x' shows as 120; use
  // LogChar for it.
  void LogValue(std::string_view AName, double AValue) {
    LogValue(AName, static_cast<long double>(AValue));
  }
  void LogValue(TUlvexLevel ALevel, std::string_view AName, double AValue) {
    LogValue(ALevel, AName, static_cast<long double>(AValue));
  }
  // The Watch overloads mirror those of LogValue and exist for the same reasons; a change to one
  // set belongs in the other as well.
  void Watch(std::string_view AName, const std::string& AValue) {
    Watch(AName, std::string_view(AValue));
  }
  void Watch(TUlvexLevel ALevel, std::string_view AName, const std::string& AValue) {
    Watch(ALevel, AName, std::string_view(AValue));
  }
  void Watch(std::string_view AName, double AValue) {
    Watch(AName, static_cast<long double>(AValue));
  }
  void Watch(TUlvexLevel ALevel, std::string_view AName, double AValue) {
    Watch(ALevel, AName, static_cast<long double>(AValue));
  }
  // Sizes and counts: the Int64 forms.
  void LogValue(std::string_view AName, unsigned long AValue) {
    // unsigned long is a type of its own next to the fixed-width ones, and without this overload
    // such an argument would fit several of them equally well. Where it has 64 bits, values above
    // 9223372036854775807 turn negative in the cast: std::string::npos shows as -1.
    LogValue(AName, static_cast<int64_t>(AValue));
  }
  void LogValue(TUlvexLevel ALevel, std::string_view AName, unsigned long AValue) {
    LogValue(ALevel, AName, static_cast<int64_t>(AValue));
  }
  void Watch(std::string_view AName, unsigned long AValue) {
    Watch(AName, static_cast<int64_t>(AValue));
  }
  void Watch(TUlvexLevel ALevel, std::string_view AName, unsigned long AValue) {
    Watch(ALevel, AName, static_cast<int64_t>(AValue));
  }

protected:
  // Loggers belong to the library and are never freed through this interface.
  ~IUlvexLogger() = default;
};

#undef QUIL_ULVEX_FMT_FORMS
#undef QUIL_ULVEX_OBJ_FMT_FORMS
#undef QUIL_ULVEX_FMT_FORM

// A reference to a logger. Loggers are not reference-counted: copying one costs nothing and
// the logger lives until the library unloads.
using IUlvexLoggerPtr = std::shared_ptr<IUlvexLogger>;

// The session of the calling module: its file name in lower case. While logging is off, the
// do-nothing logger. Keeps errno as it was.
IUlvexLoggerPtr UlvexLogger();
// The session of exactly this name, whether logging is on or off.
IUlvexLoggerPtr UlvexLogger(const std::string& ASessionName);

// Starts the poller of the logging configuration file; a second call does nothing.
void StartUlvexLoggerConfigTimer();
// Stops the poller and waits for its thread; without a poller it does nothing.
void StopUlvexLoggerConfigTimer();
// Logging on at the debug level, whatever the settings say; the outputs stay as they are.
void ForceLoggingEnabled();

// T must be a complete type here, because the base class test needs its definition. The static
// type decides: an object passed through a pointer to another of its bases gives null even if its
// real class is a viewer context. T may also be TLogViewerContext itself, which the test accepts.
template <typename T>
const TLogViewerContext* TLogObject::ViewerContextOfInstance(const void* AInstance) noexcept {
  // The pointer goes back to const T* first and is then converted to the base on return. With
  // several base classes TLogViewerContext may lie, say, 8 bytes into T; the second conversion
  // adds those 8 bytes, while a direct cast from const void* would leave them out. The test must
  // be constexpr, since for unrelated types the first return would not compile.
  if constexpr (std::is_base_of_v<TLogViewerContext, T>)
    return static_cast<const T*>(AInstance);
  else
    return nullptr;
}

} // namespace quil
