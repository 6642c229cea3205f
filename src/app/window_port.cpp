#include "app/window_port.h"

namespace hollmere {

void WindowPort::ShowPollStatus(const std::string& text) { ShowStatusText(text, text); }

void WindowPort::ShowSendStatus(const std::string& text) {
  if (last_poll_error_.empty()) {
    ShowStatusText(text, text);
  } else {
    const std::string shown = text + kLastPollFailedNote;
    ShowStatusText(shown, shown + "\n" + last_poll_error_);
  }
}

void WindowPort::ShowStatusText(const std::string& text, const std::string& tip) {
  SetStatus(kPanelStatus, text);
  SetStatusTip(tip);
}

}  // namespace hollmere
