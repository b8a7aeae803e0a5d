#include "platform/SystemErrorText.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <cerrno>
#include <string>

namespace {

// The test process runs in the C locale unless a test says otherwise.
TEST(SystemErrorText, IsStrerrorsTextWithoutTrailingStop)
{
    EXPECT_EQ(platform::SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(platform::SystemErrorText(EACCES), "Permission denied");
    EXPECT_EQ(platform::SystemErrorText(98765), "Unknown error 98765");
}

TEST(SystemErrorText, SpeaksTheLocalesLanguageInWindows1251)
{
    const locale_t russian = newlocale(LC_ALL_MASK, "ru_RU.UTF-8", nullptr);
    ASSERT_NE(russian, nullptr) << "ru_RU.UTF-8 is not installed";
    const locale_t previous = uselocale(russian);
    const std::string text = platform::SystemErrorText(ENOENT);
    uselocale(previous);
    freelocale(russian);
    EXPECT_EQ(text, platform::Utf8ToCp1251("Нет такого файла или каталога"));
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
        {"\xCD\xE5\xF2 \xF4\xE0\xE9\xEB\xE0.", "\xCD\xE5\xF2 \xF4\xE0\xE9\xEB\xE0"},
        {std::string(300, 'x'), std::string(256, 'x')},
        // cut to 256 first, then trimmed: the stop that ends the cut text goes
        {std::string(255, 'x') + ". and more", std::string(255, 'x')},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::TrimSystemText(c.text), c.trimmed) << c.text;
}

} // namespace
