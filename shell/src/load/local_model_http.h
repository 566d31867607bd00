// The HTTP post of the local-model path, over Qt's network stack. Runs a private event
// loop on the calling thread, so it may be called from any worker thread.
#pragma once

#include "load/local_extraction.h"

namespace rozeviz {

std::expected<HttpAnswer, std::string> post_json_bounded(const std::string& url, const std::string& body,
                                                         const LocalModelLimits& limits);

}  // namespace rozeviz
