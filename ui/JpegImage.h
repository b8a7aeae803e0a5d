#pragma once
// The windows' pictures are baseline JPEGs embedded in the executable. This decodes them with
// libjpeg into images the windows can draw. A damaged picture never ends the program: it decodes
// to a null image and says why.
#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace ui {

// Decodes a whole JPEG file held in memory into an RGB888 image. Grey pictures come out as RGB.
// A damaged, truncated or non-JPEG input gives a null image; `error`, when given, then receives
// libjpeg's reason (and is left untouched on success). Warnings count as damage, because libjpeg
// only warns when it has made up part of the picture (a truncated file ends in grey).
QImage DecodeJpeg(const QByteArray& bytes, QString* error = nullptr);

// The embedded picture at a Qt resource path such as ":/title.jpg", ready to draw. A missing or
// damaged resource gives a null pixmap and a warning on the debug output.
QPixmap JpegResource(const QString& resourcePath);

} // namespace ui
