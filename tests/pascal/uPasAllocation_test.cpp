// The lexer and the locator's questions allocate nothing: scanning works in place on the text.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "pascal/uPasParser.h"
#include "pascal/uUsesParser.h"

// GCC takes the replaced operators for a mismatch of new and free.
#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
// The replaced operators serve the whole test program, so they count only while this flag is set;
// what gtest allocates outside that span stays out of the figure.
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
} // namespace

void* operator new(std::size_t size)
{
    if (gCounting)
        ++gAllocations;
    // malloc(0) may return null, which would look like exhausted memory here, so a request for 0
    // bytes asks for 1.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using namespace pascal;

const std::string kText =
    "unit Lib.Shapes; {$mode objfpc}\r\n(* a\r\n comment *) // line\r\ninterface\r\n"
    "uses SysUtils, Lib.Base {$IFDEF X}, Extra{$ENDIF};\r\n"
    "const S = 'it''s' + #13#10; H = $FF; F = 1.5e3; R = [1..9]; Q = (.1.);\r\n"
    "type TRec = record A: Integer; end; TCls = class(TObject) end;\r\n"
    "implementation\r\nuses Math, StrUtils;\r\nbegin x := a <> b; y := c <= d; 'bad\r\nend.\r\n";

TEST(PasAllocation, ScanningAndLocatingAllocateNothing)
{
    // The checks wait until counting has stopped, because gtest may allocate in them. The token
    // count shows that the loop really scanned: a lexer stuck at the end of the text would report
    // no allocations either.
    long tokens = 0;
    gAllocations = 0;
    gCounting = true;
    for (int round = 0; round < 10; ++round) {
        TmPasParser p;
        p.SetSource(kText.c_str());
        do {
            p.NextToken();
            ++tokens;
        } while (p.Token().Kind != tkNull);
        int32_t a, b, c, d, clause, end;
        LocateUnitSections(kText, a, b, c, d);
        LocateProgramUses(kText, a, b);
        // ScanUsesList moves the position it is given, so it gets a copy of d, the offset of the
        // implementation's uses keyword.
        int32_t list = d;
        ScanUsesList(list, kText, false);
        IsBeforeImplementation(kText, 5);
        a = FindUsedUnit(kText, "lib.base", clause, &end);
        UsesEntryExtent(kText, a);
        b = FindUsedUnit(kText, "StrUtils", clause, &end);
        UsesEntryExtent(kText, b);
    }
    gCounting = false;
    EXPECT_GT(tokens, 100);
    EXPECT_EQ(gAllocations.load(), 0);
}

TEST(PasAllocation, TheCounterSeesAnAllocation)
{
    gAllocations = 0;
    gCounting = true;
    // Forty characters exceed the in-place buffer of the common std::string implementations, so
    // the copy needs one heap block; a shorter token might need none.
    std::string copy = TmPasToken{tkIdentifier, 0, 0, 0, 40, kText.c_str()}.TokenText();
    gCounting = false;
    EXPECT_EQ(copy.size(), 40u);
    EXPECT_EQ(gAllocations.load(), 1);
}

} // namespace
