// The status panel over polls and sends: the texts in their order, the note
// that a failed poll leaves on the send texts until a poll succeeds, and
// the tooltip with the whole text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/poll.h"
#include "app/scheduler.h"
#include "app/send.h"
#include "support/fake_window.h"
#include "support/loopback.h"

namespace {

using hollmere::DisplaySnapshot;
using hollmere_test::FakeWindow;
using hollmere_test::LoopbackListener;
using Texts = std::vector<std::string>;

// One sheet of zero seconds, or a failure with the given message.
class OneSheetPoller : public hollmere::Poller {
 public:
  std::string fail_with;
  void Fill(const std::string&, DisplaySnapshot& snapshot) override {
    snapshot.SheetCount = 1;
    snapshot.LineCount(1) = 1;
    snapshot.DisplaySeconds(1) = 0;
    snapshot.CellText(1, 1, 1) = "A";
    if (!fail_with.empty()) throw hollmere::PollError(fail_with);
  }
};

struct StatusRig {
  LoopbackListener display;
  FakeWindow window;
  DisplaySnapshot snapshot;
  OneSheetPoller poller;
  hollmere::DisplayTransmitter sender{window, snapshot};
  hollmere::PollScheduler scheduler{window, snapshot, poller, sender};

  StatusRig() { window.host = display.Address(); }
  // "Poll Now"; the texts it wrote.
  Texts Poll() {
    window.status_log.clear();
    scheduler.Button1Click();
    return window.status_log;
  }
  // One tick, which sends sheet 1; the texts it wrote.
  Texts Send() {
    window.status_log.clear();
    scheduler.Timer1Timer();
    const int fd = display.Accept(0);
    if (fd >= 0) ::close(fd);
    return window.status_log;
  }
};

TEST(StatusPanel, AFailedPollStaysInSightUntilAPollSucceeds) {
  StatusRig rig;
  const std::string kError =
      "Error: Could not convert variant of type (Null) into type (Integer) - sheet 'Scores', D2";
  EXPECT_EQ(rig.Poll(), (Texts{"Polling workbook...", "Poll Complete."}));
  EXPECT_EQ(rig.window.status_tip, "Poll Complete.");
  EXPECT_EQ(rig.Send(), (Texts{"Sending Data...", "Sending Data Complete."}));
  EXPECT_EQ(rig.window.status_tip, "Sending Data Complete.");
  EXPECT_EQ(rig.window.status_at_pass.back(), "Sending Data...");

  rig.poller.fail_with = "Could not convert variant of type (Null) into type (Integer) - sheet 'Scores', D2";
  EXPECT_EQ(rig.Poll(), (Texts{"Polling workbook...", kError}));
  EXPECT_EQ(rig.window.status_tip, kError);
  // The display goes on with the last good sheets, and every send text says
  // that they are not the workbook's latest; the tooltip says why.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(rig.Send(),
              (Texts{"Sending Data... (last poll failed)", "Sending Data Complete. (last poll failed)"}));
    EXPECT_EQ(rig.window.status_tip, "Sending Data Complete. (last poll failed)\n" + kError);
    EXPECT_EQ(rig.window.status_at_pass.back(), "Sending Data... (last poll failed)");
  }
  // A failed send while the poll has failed too says both.
  const std::string address = rig.window.host;
  {
    LoopbackListener refusing(0, /*listen=*/false);
    rig.window.host = refusing.Address();
    EXPECT_EQ(rig.Send(), (Texts{"Sending Data... (last poll failed)",
                                 "Error sending data. Check IP. (last poll failed)"}));
  }
  rig.window.host = address;

  // A second failure is shown as it stands, with no note of the first.
  rig.poller.fail_with = "boom";
  EXPECT_EQ(rig.Poll(), (Texts{"Polling workbook...", "Error: boom"}));
  rig.Send();
  EXPECT_EQ(rig.window.status_tip, "Sending Data Complete. (last poll failed)\nError: boom");

  rig.poller.fail_with.clear();
  EXPECT_EQ(rig.Poll(), (Texts{"Polling workbook...", "Poll Complete."}));
  EXPECT_EQ(rig.Send(), (Texts{"Sending Data...", "Sending Data Complete."}));
  EXPECT_EQ(rig.window.status_tip, "Sending Data Complete.");
}

}  // namespace
