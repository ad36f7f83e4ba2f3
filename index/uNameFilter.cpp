#include "index/uNameFilter.h"

#include <cstring>

namespace identifiers {

namespace {

constexpr size_t HeaderSize = 4;
// Ten bits and seven probes per name: about one false "may" in a hundred.
constexpr uint64_t BitsPerName = 10;
constexpr int Probes = 7;

uint64_t WordsFor(uint64_t count)
{
    return (count * BitsPerName + 63) / 64;
}

// Spreads every input bit over every output bit (MurmurHash3's finaliser): the probes take the
// hash modulo the filter's size, which FNV's low bits alone would fill poorly.
uint64_t Mixed(uint64_t hash)
{
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    return hash;
}

// The second hash of the probes, from the first: odd, so that never two probes of a name fall
// on one bit for want of a step.
uint64_t Step(uint64_t hash)
{
    return Mixed(hash ^ 0x9e3779b97f4a7c15ull) | 1;
}

template <class TVisit>
void VisitProbes(uint64_t hash, uint64_t bits, TVisit visit)
{
    const uint64_t step = Step(hash);
    for (int i = 0; i < Probes; ++i)
        if (!visit((hash + uint64_t(i) * step) % bits))
            return;
}

} // namespace

uint64_t NameHash(std::string_view name)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : name) {
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        hash = (hash ^ static_cast<unsigned char>(upper)) * 1099511628211ull;
    }
    return Mixed(hash);
}

std::string NameFilterOf(const std::vector<TDeclaration>& declarations)
{
    const auto count = static_cast<uint32_t>(declarations.size());
    const uint64_t bits = WordsFor(count) * 64;
    std::string filter(HeaderSize + bits / 8, '\0');
    std::memcpy(filter.data(), &count, sizeof count);
    unsigned char* words = reinterpret_cast<unsigned char*>(filter.data() + HeaderSize);
    for (const TDeclaration& d : declarations)
        VisitProbes(NameHash(d.Name), bits, [&](uint64_t bit) {
            words[bit / 8] = static_cast<unsigned char>(words[bit / 8] | (1u << (bit % 8)));
            return true;
        });
    return filter;
}

bool TNameFilter::Valid(std::string_view bytes)
{
    if (bytes.size() < HeaderSize)
        return false;
    uint32_t count = 0;
    std::memcpy(&count, bytes.data(), sizeof count);
    return bytes.size() - HeaderSize == WordsFor(count) * 8;
}

TNameFilter::TNameFilter(std::string_view bytes) : FBits(bytes.substr(HeaderSize)) {}

bool TNameFilter::MayHold(uint64_t nameHash) const
{
    if (FBits.empty())
        return false;
    bool held = true;
    VisitProbes(nameHash, uint64_t(FBits.size()) * 8, [&](uint64_t bit) {
        held = (static_cast<unsigned char>(FBits[bit / 8]) >> (bit % 8) & 1u) != 0;
        return held;
    });
    return held;
}

} // namespace identifiers
