#include "platform/SystemErrorText.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <cerrno>
#include <string>

namespace {

std::string Repeat(const std::string& text, int times)
{
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
}

// The test process runs in the C locale unless a test says otherwise.
TEST(SystemErrorText, IsStrerrorsTextWithoutTrailingStop)
{
    EXPECT_EQ(platform::SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(platform::SystemErrorText(EACCES), "Permission denied");
    EXPECT_EQ(platform::SystemErrorText(98765), "Unknown error 98765");
}

// The text goes to the screen only, so it comes as the system gives it, whatever its letters.
TEST(SystemErrorText, SpeaksTheLocalesLanguage)
{
    const struct {
        std::string locale, text;
    } cases[] = {
        {"ru_RU.UTF-8", "Нет такого файла или каталога"},
        {"el_GR.UTF-8", "Δεν υπάρχει τέτοιο αρχείο ή κατάλογος"},
    };
    for (const auto& c : cases) {
        const locale_t locale = newlocale(LC_ALL_MASK, c.locale.c_str(), nullptr);
        ASSERT_NE(locale, nullptr) << c.locale << " is not installed";
        const locale_t previous = uselocale(locale);
        const std::string text = platform::SystemErrorText(ENOENT);
        uselocale(previous);
        freelocale(locale);
        EXPECT_EQ(text, c.text) << c.locale;
    }
}

TEST(SystemErrorText, TrimsToTheStatedForm)
{
    const struct {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"", ""},
        {"Access is denied.\r\n", "Access is denied"},
        {"Gone . .\t \n", "Gone"},
        {"v1.2 failed", "v1.2 failed"},
        {"...", ""},
        {"Нет файла.", "Нет файла"},
        {std::string(300, 'x'), std::string(256, 'x')},
        // characters, not bytes: 256 Greek letters of two bytes each
        {Repeat("λ", 300), Repeat("λ", 256)},
        {std::string(255, 'x') + "日本", std::string(255, 'x') + "日"},
        // cut to 256 first, then trimmed: the stop that ends the cut text goes
        {std::string(255, 'x') + ". and more", std::string(255, 'x')},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::TrimSystemText(c.text), c.trimmed) << c.text;
}

}  // namespace
