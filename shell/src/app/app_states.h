// The shared native states: one object per kind, created at start-up in this order,
// alive until the process ends, each behind its own lock (CheckInState is atomic).
#pragma once

#include <memory>

#include "audio_capture/capture_state.h"
#include "core/llm_config.h"
#include "load/extraction_store.h"
#include "widget/widget_pos.h"
#include "rc_credentials/rc_credentials.h"
#include "shortcuts/prefs.h"

namespace rozeviz {

struct AppStates {
  ConfigState config;
  CaptureState capture;
  CheckInState check_in;
  ExtractionStore extraction;
  WidgetPos widget_pos;
  // Which signed-in user the stored telephony login may be reached for.
  RcCredentialsAccess rc_access;
  // Built by the setup step from the preferences file.
  std::unique_ptr<Shortcuts> shortcuts;
};

}  // namespace rozeviz
