#include "ui/OneLineField.h"

#include <QLineEdit>
#include <QValidator>

namespace ui {
namespace {

// The field takes every text, the validator only rewrites it. A validator sees the text however
// it got in, typed, pasted, dropped or set, before the field keeps it.
class OneLineValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override
    {
        if (!HasBreakOrNul(input)) return Acceptable;
        // The caret stays after the same character. (A CR LF pair that it splits becomes one
        // space, and the caret stands after it.)
        pos = static_cast<int>(OneLine(input.left(pos)).size());
        input = OneLine(input);
        return Acceptable;
    }

private:
    static bool HasBreakOrNul(const QString& text)
    {
        for (const QChar c : text)
            if (c == u'\r' || c == u'\n' || c == u'\0') return true;
        return false;
    }

    static QString OneLine(const QString& text)
    {
        QString line;
        line.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'\0') continue;
            if (c == u'\r' || c == u'\n') {
                line += u' ';
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
                continue;
            }
            line += c;
        }
        return line;
    }
};

}  // namespace

void KeepOneLine(QLineEdit& field) { field.setValidator(new OneLineValidator(&field)); }

}  // namespace ui
