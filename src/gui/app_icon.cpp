/*
 * Builds an icon from six built-in sizes and passes it to the theme lookup as its fallback.
 */
#include "gui/app_icon.h"

#include <QString>

namespace hollmere_gui {

QIcon AppIcon() {
  QIcon built_in;
  for (int size : {16, 32, 48, 64, 128, 256})
    built_in.addFile(QStringLiteral(":/icons/%1x%1/brisklet-hollmere.png").arg(size), QSize(size, size));
  return QIcon::fromTheme(QStringLiteral("brisklet-hollmere"), built_in);
}

}  // namespace hollmere_gui
