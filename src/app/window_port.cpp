#include "app/window_port.h"

namespace hollmere {

namespace {

std::string Logged(const std::string& text, const std::string& where) {
  return where.empty() ? text : text + " (" + where + ")";
}

}  // namespace

void WindowPort::ShowPollStatus(const std::string& text, const std::string& where) {
  ShowStatusText(text, text, Logged(text, where));
}

void WindowPort::ShowSendStatus(const std::string& text, const std::string& where) {
  std::string shown = text;
  std::string tip;
  if (!last_poll_error_.empty()) {
    shown += kLastPollFailedNote;
    tip = shown + "\n" + last_poll_error_;
  } else {
    tip = shown;
  }
  ShowStatusText(shown, tip, Logged(shown, where));
}

void WindowPort::ShowStatusText(const std::string& text, const std::string& tip, const std::string& logged) {
  SetStatus(kPanelStatus, text);
  SetStatusTip(tip);
  if (status_log_ != nullptr) status_log_->Write(logged);
}

}  // namespace hollmere
