// The stored telephony login's commands, and the telephony guide's page.
#pragma once

#include "core/commands/command.h"
#include "rc_credentials/rc_credentials.h"

namespace rozeviz {

struct RcCommandHost {
  RcCredentialsAccess& access;
};

CommandList rc_credentials_commands(RcCommandHost host);

}  // namespace rozeviz
