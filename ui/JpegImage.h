#pragma once
// The windows' pictures are baseline JPEGs embedded in the executable (resources/). Qt's own image
// reader decodes them, through its JPEG plugin. A missing or damaged picture never ends the
// program: the window is drawn without it, and the debug output says why.
#include <QPixmap>
#include <QString>

namespace ui {

// The embedded picture at a Qt resource path such as ":/title.jpg", ready to draw. A missing
// resource, or one that is no readable JPEG, gives a null pixmap and a warning.
QPixmap JpegResource(const QString& resourcePath);

}  // namespace ui
