// Brisklet Hollmere: feeds a networked text display from a workbook.
#include <QApplication>

#include "app/poll.h"
#include "app/settings_store.h"
#include "gui/form1.h"
#include "xls/base/text.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  xls::InitLocaleFromEnvironment();
  hollmere_gui::TForm1 form(hollmere::MakeWorkbookPoller(),
                            hollmere::SettingsFilePath(hollmere::CurrentExecutablePath()));
  form.show();
  return app.exec();
}
