// The three events of the engine, as a sink interface. Startup raises them to its client; the
// Converter and the WAV checker raise them to their owner, Startup, which relays them. Events
// are called synchronously; a client answers a question (InfoMsg) by setting
// Startup::UserResponse before its handler returns.
#pragma once

#include <cstdint>
#include <string>

#include "engine/facade/Enums.h"
#include "platform/com/Events.h"
#include "platform/runtime/Vb.h"

namespace core {

class EngineEvents {
 public:
  virtual ~EngineEvents() = default;
  virtual void StatusMsg(euStatusMsg ipMessage, int32_t ipValue, int32_t ipScale) = 0;
  virtual void InfoMsg(euInfoMsg ipMessage, const vb::Variant& ipValue) = 0;
  // ipNumber is an euErrorMsg code or a plain run-time error number.
  virtual void ErrorMsg(int32_t ipNumber, const std::string& ipValue) = 0;
};

using EngineEventSource = com::EventSource<EngineEvents>;

// Raises ErrorMsg(number, description) and then StatusMsg(SM_CONVERSION_ABEND, 0, 0), the
// report of every failing step; EM_LEAVE_ROUTINE is never reported.
void ReportFailure(EngineEventSource& events, const vb::ErrObject& error);

}  // namespace core
