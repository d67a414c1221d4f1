#pragma once
// The shared vocabulary of server calls: transfer direction, work reports and the progress
// listener that may cancel a call.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rtl/Guid.h"

namespace quil {

enum class TSendRoute { cbSending, cbReceiving };

// Bytes moved so far in the current stream transfer.
using TWorkCallback = std::function<void(std::int64_t AWorkCount, TSendRoute ASendRoute)>;

// Hears the progress of a call; setting AAbort cancels it.
class IServerRequestProgress {
public:
  static constexpr TGUID IID{0xC27E1F2E, 0xE9DF, 0x492B, {0xA1, 0x7C, 0xA7, 0xC6, 0x39, 0xE3, 0xB9, 0xA5}};
  virtual ~IServerRequestProgress() = default;
  virtual void ReceiveData(const void* ASender, std::int64_t ADataReceived, std::int64_t ADataTotal, bool& AAbort) = 0;
  virtual void SendData(const void* ASender, std::int64_t ADataSent, std::int64_t ADataTotal, bool& AAbort) = 0;
};
using IServerRequestProgressPtr = std::shared_ptr<IServerRequestProgress>;

using TServerRequestProgressCallback =
    std::function<void(const void* ASender, std::int64_t ADone, std::int64_t ATotal, bool& AAbort)>;

// A listener made of two callbacks; an unassigned one does nothing.
class TServerRequestProgress : public IServerRequestProgress {
public:
  TServerRequestProgress(TServerRequestProgressCallback AReceiveData, TServerRequestProgressCallback ASendData)
      : FReceiveData(std::move(AReceiveData)), FSendData(std::move(ASendData)) {}
  void ReceiveData(const void* ASender, std::int64_t ADataReceived, std::int64_t ADataTotal, bool& AAbort) override {
    if (FReceiveData)
      FReceiveData(ASender, ADataReceived, ADataTotal, AAbort);
  }
  void SendData(const void* ASender, std::int64_t ADataSent, std::int64_t ADataTotal, bool& AAbort) override {
    if (FSendData)
      FSendData(ASender, ADataSent, ADataTotal, AAbort);
  }

private:
  TServerRequestProgressCallback FReceiveData;
  TServerRequestProgressCallback FSendData;
};

} // namespace quil
