#include "ui/JpegImage.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtDebug>

namespace ui {

QPixmap JpegResource(const QString& resourcePath)
{
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Picture" << resourcePath << "is missing:" << file.errorString();
        return {};
    }
    // Read as a JPEG whatever the name says, so that anything else shows as damage.
    QImageReader reader(&file, "jpeg");
    const QImage image = reader.read();
    if (image.isNull()) {
        qWarning().noquote() << "Picture" << resourcePath << "is damaged:" << reader.errorString();
        return {};
    }
    return QPixmap::fromImage(image);
}

}  // namespace ui
