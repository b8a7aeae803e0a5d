#include "platform/SideFile.h"

#include <random>

namespace platform {
namespace {

// Six letters or digits at random: some 57 billion names, so that a clash with another writer's
// side file, which an exclusive create would catch anyway, is all but unheard of.
std::string RandomSuffix()
{
    static constexpr char kSymbols[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Seeded afresh for every name: a generator kept from name to name would, after a fork,
    // make the same names in parent and child.
    std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kSymbols - 2);
    std::string suffix(6, ' ');
    for (char& c : suffix) c = kSymbols[pick(generator)];
    return suffix;
}

}  // namespace

std::string SideFile::NewSidePath(const std::string& path)
{
    return path + ".new-" + RandomSuffix();
}

}  // namespace platform
