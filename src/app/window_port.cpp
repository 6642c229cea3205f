/*
 * Composes the panel's text, tooltip and log line from the current status and two remembered
 * errors, the last poll's and the last settings save's. Poll and send texts both pass through
 * ShowStatusText, which keeps the tooltip without the settings error, so that
 * ShowSettingsSaveResult can add or remove that error later without a new status.
 */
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
  last_tip_ = tip;
  SetStatusTip(settings_save_error_.empty() ? tip : tip + "\n" + settings_save_error_);
  if (status_log_ != nullptr) status_log_->Write(logged);
}

void WindowPort::ShowSettingsSaveResult(const std::string& error) {
  const bool was_failing = !settings_save_error_.empty();
  settings_save_error_ = error.empty() ? std::string() : kSettingsNotSavedText + error;
  if (!error.empty()) {
    if (status_log_ != nullptr) status_log_->Write(settings_save_error_);
  } else if (!was_failing) {
    // A success after a success has nothing to update; the first one after a failure goes on, to
    // take the error off the tooltip.
    return;
  }
  const std::string& tip = last_tip_;
  SetStatusTip(settings_save_error_.empty() ? tip
               : tip.empty()                ? settings_save_error_
                                            : tip + "\n" + settings_save_error_);
}

}  // namespace hollmere
