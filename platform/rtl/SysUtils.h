#pragma once
// The run time's exception hierarchy and its text helpers.

#include <fmt/format.h>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quil {

// Base of every error the system raises; carries the system's English message.
class Exception : public std::exception {
public:
  explicit Exception(std::string AMessage) : FMessage(std::move(AMessage)) {}

  // Exception::CreateFmt("Index {} out of range", i)
  template <typename... TArgs>
  static Exception CreateFmt(fmt::format_string<TArgs...> AFormat, TArgs&&... AArgs) {
    return Exception(fmt::format(AFormat, std::forward<TArgs>(AArgs)...));
  }

  const std::string& Message() const noexcept { return FMessage; }
  void SetMessage(std::string AMessage) { FMessage = std::move(AMessage); }
  const char* what() const noexcept override { return FMessage.c_str(); }
  // The class name as the system reports it ("EConvertError").
  virtual const char* ClassName() const noexcept { return "Exception"; }

private:
  std::string FMessage;
};

// Declares an exception class with the constructor and class name of its parent.
#define QUIL_DECLARE_EXCEPTION(NAME, PARENT)                                                    \
  class NAME : public PARENT {                                                                 \
  public:                                                                                      \
    using PARENT::PARENT;                                                                      \
    template <typename... TArgs>                                                               \
    static NAME CreateFmt(fmt::format_string<TArgs...> AFormat, TArgs&&... AArgs) {            \
      return NAME(fmt::format(AFormat, std::forward<TArgs>(AArgs)...));                        \
    }                                                                                          \
    const char* ClassName() const noexcept override { return #NAME; }                          \
  }

QUIL_DECLARE_EXCEPTION(EArgumentException, Exception);
QUIL_DECLARE_EXCEPTION(EArgumentNilException, EArgumentException);
QUIL_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException);
QUIL_DECLARE_EXCEPTION(EConvertError, Exception);
QUIL_DECLARE_EXCEPTION(EInvalidOperation, Exception);
QUIL_DECLARE_EXCEPTION(EInvalidPointer, Exception);
QUIL_DECLARE_EXCEPTION(EListError, Exception);
QUIL_DECLARE_EXCEPTION(ENotSupportedException, Exception);
QUIL_DECLARE_EXCEPTION(EAbort, Exception);
QUIL_DECLARE_EXCEPTION(EStreamError, Exception);
QUIL_DECLARE_EXCEPTION(EReadError, EStreamError);
QUIL_DECLARE_EXCEPTION(EWriteError, EStreamError);
QUIL_DECLARE_EXCEPTION(EFCreateError, EStreamError);
QUIL_DECLARE_EXCEPTION(EFOpenError, EStreamError);

// An operating-system call failed; carries the error code (errno or a Windows code).
class EOSError : public Exception {
public:
  EOSError(std::string AMessage, int AErrorCode)
      : Exception(std::move(AMessage)), FErrorCode(AErrorCode) {}
  int ErrorCode() const noexcept { return FErrorCode; }
  const char* ClassName() const noexcept override { return "EOSError"; }

private:
  int FErrorCode;
};

} // namespace quil
