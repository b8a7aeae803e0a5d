#include "ui/JpegImage.h"

#include <QFile>
#include <QtDebug>

#include <csetjmp>
// jpeglib.h uses FILE and size_t without including their headers, so <cstdio> comes first.
#include <cstdio>
#include <jpeglib.h>

namespace ui {
namespace {

// libjpeg reports a fatal error by calling error_exit, whose default ends the process. Ours jumps
// back to the step that called into libjpeg instead. The jump only ever crosses libjpeg's own C
// frames and the two callbacks below, and each function that sets the jump point holds nothing
// with a destructor, so no C++ object is skipped.
struct ErrorJump {
    jpeg_error_mgr manager; // first, so libjpeg's pointer to it is a pointer to this
    std::jmp_buf target;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpOnError(j_common_ptr info)
{
    auto* jump = reinterpret_cast<ErrorJump*>(info->err);
    (*info->err->format_message)(info, jump->message);
    std::longjmp(jump->target, 1);
}

// Level -1 is a warning: libjpeg carries on over damaged data and fills in what it lacks.
void FailOnWarning(j_common_ptr info, int level)
{
    if (level < 0)
        JumpOnError(info);
}

// One decompression from start to finish; the decompressor is released however it ends.
struct Decompression {
    jpeg_decompress_struct info {};
    ErrorJump jump {};

    Decompression()
    {
        info.err = jpeg_std_error(&jump.manager);
        jump.manager.error_exit = JumpOnError;
        jump.manager.emit_message = FailOnWarning;
    }
    ~Decompression() { jpeg_destroy_decompress(&info); } // harmless if creation never ran
    Decompression(const Decompression&) = delete;
    Decompression& operator=(const Decompression&) = delete;
};

// Reads the header and starts decompression to RGB, leaving the output size in `info`.
bool Start(Decompression& d, const unsigned char* data, unsigned long size)
{
    if (setjmp(d.jump.target))
        return false;
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, data, size);
    jpeg_read_header(&d.info, TRUE);
    d.info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d.info);
    return true;
}

// Decodes every scan line straight into the image's rows, `stride` bytes apart.
bool ReadRows(Decompression& d, unsigned char* firstRow, qsizetype stride)
{
    if (setjmp(d.jump.target))
        return false;
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW row = firstRow + stride * qsizetype(d.info.output_scanline);
        jpeg_read_scanlines(&d.info, &row, 1);
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

QImage Fail(const QString& reason, QString* error)
{
    if (error)
        *error = reason;
    return {};
}

} // namespace

QImage DecodeJpeg(const QByteArray& bytes, QString* error)
{
    if (bytes.isEmpty())
        return Fail(QStringLiteral("JPEG: no data"), error);

    Decompression d;
    auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (!Start(d, data, static_cast<unsigned long>(bytes.size())))
        return Fail(QStringLiteral("JPEG: ") + QString::fromLocal8Bit(d.jump.message), error);
    if (d.info.output_components != 3)
        return Fail(QStringLiteral("JPEG: not an RGB picture"), error);

    QImage image(int(d.info.output_width), int(d.info.output_height), QImage::Format_RGB888);
    if (image.isNull())
        return Fail(QStringLiteral("JPEG: picture too large"), error);
    if (!ReadRows(d, image.bits(), image.bytesPerLine()))
        return Fail(QStringLiteral("JPEG: ") + QString::fromLocal8Bit(d.jump.message), error);
    return image;
}

QPixmap JpegResource(const QString& resourcePath)
{
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Picture" << resourcePath << "is missing:" << file.errorString();
        return {};
    }
    QString error;
    const QImage image = DecodeJpeg(file.readAll(), &error);
    if (image.isNull()) {
        qWarning().noquote() << "Picture" << resourcePath << "is damaged:" << error;
        return {};
    }
    return QPixmap::fromImage(image);
}

} // namespace ui
