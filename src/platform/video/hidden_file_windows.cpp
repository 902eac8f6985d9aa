/*
 * Makes both watch calls do nothing, sparing the video writer platform checks.
 */
#include "platform/video/hidden_file.h"

namespace gourdfray {

void watchHidden(const std::string&) {}

void unwatchHidden() {}

}  // namespace gourdfray
