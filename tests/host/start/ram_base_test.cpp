#include "start/ram_base.h"

#include <gtest/gtest.h>

#include "tests/host/support/device_tree.h"

namespace {

properties counts(uint32_t address_cells, uint32_t size_cells) {
    return {{"#address-cells", cells({address_cells})}, {"#size-cells", cells({size_cells})}};
}

nodes::value_type memory(const std::vector<uint32_t>& reg, properties more = {}) {
    more.insert(more.end(), {{"device_type", text("memory")}, {"reg", cells(reg)}});
    return {"memory", more};
}

TEST(RamBase, FollowsTheMemoryBanks) {
    const nodes two_banks{memory({0x60000000, 0x10000000}), memory({0x40100000, 0x1000000})};
    const nodes one_bank{memory({0x80000000, 0x1000})};
    const uint32_t GUESS = 0x50000000;
    const struct {
        const char* what;
        properties root;
        nodes children;
        uint32_t candidate, expected;
    } cases[]{
        {"inside a bank, with a lower one", counts(1, 1), two_banks, 0x60000000, 0x60000000},
        {"in no bank: lowest, rounded up", counts(1, 1), two_banks, GUESS, 0x40200000},
        {"a bank's end is outside", counts(1, 1), two_banks, 0x70000000, 0x40200000},
        {"base 0 stays", counts(1, 1), {memory({0, 0x1000})}, GUESS, 0},
        {"two cells each",
         counts(2, 2),
         {memory({0, 0x80000000, 0, 0x40000000})},
         GUESS,
         0x80000000},
        {"size of 4 GiB", counts(1, 2), {memory({0x80000000, 1, 0})}, 0xf8000000, 0xf8000000},
        {"bank above 4 GiB",
         counts(2, 1),
         {memory({1, 0, 9, 0, 0x80000000, 9})},
         GUESS,
         0x80000000},
        {"size 0", counts(1, 1), {memory({0x10000000, 0, 0x80000000, 9})}, GUESS, 0x80000000},
        {"tail of an entry",
         counts(1, 1),
         {memory({0x80000000, 9, 0x10000000})},
         GUESS,
         0x80000000},
        {"no counts: 1 and 1", {}, one_bank, GUESS, 0x80000000},
        {"short count: 1", {{"#address-cells", {0, 0, 2}}}, one_bank, GUESS, 0x80000000},
        {"3 address cells", counts(3, 1), {memory({0, 0, 0x80000000, 9})}, GUESS, GUESS},
        {"0 size cells", counts(1, 0), one_bank, GUESS, GUESS},
        {"usable memory wins",
         {},
         {memory({GUESS, 9}, {{"tevra,usable-memory", cells({0x90000000, 9})}})},
         GUESS,
         0x90000000},
        {"even when empty",
         {},
         {memory({0x80000000, 9}, {{"tevra,usable-memory", {}}})},
         GUESS,
         GUESS},
        {"no bank list",
         {},
         {{"a", {{"device_type", text("memory")}}}, one_bank[0]},
         GUESS,
         0x80000000},
        {"another type",
         {},
         {{"a", {{"device_type", text("memory2")}, {"reg", cells({0, 9})}}}},
         GUESS,
         GUESS},
        {"the root as memory", memory({0x80000000, 9}).second, {}, GUESS, 0x80000000},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(resolve_ram_base(each.candidate, make_tree(each.root, each.children).data()),
                  each.expected)
            << each.what;
    }
}

TEST(RamBase, ReadsOneWordOfABlockThatIsNoTree) {
    const blob at_an_odd_address{0, 0xed, 0xfe, 0x0d, 0xd0};
    EXPECT_EQ(resolve_ram_base(0x48000000, &at_an_odd_address[1]), 0x48000000U);
    EXPECT_EQ(resolve_ram_base(0x48000000, nullptr), 0x48000000U);
}

TEST(RamBase, ReadsNoHeaderFieldOfATreeAtAnOddAddress) {
    blob shifted = make_tree({}, {memory({0x80000000, 9})});
    shifted.insert(shifted.begin(), 0);
    EXPECT_EQ(resolve_ram_base(0x48000000, &shifted[1]), 0x48000000U);
}

TEST(RamBase, KeepsTheGuessForATreeThatHasNoEnd) {
    EXPECT_EQ(resolve_ram_base(0x48000000, endless_tree().data()), 0x48000000U);
}

TEST(RamBase, GoesByTheBanksBeforeADamagedNode) {
    blob tree = make_tree({}, {memory({0x80000000, 9}), {"damaged", {}}, memory({0x10000000, 9})});
    *(std::ranges::search(tree, text("damaged")).begin() - 1) = 0x77;
    EXPECT_EQ(resolve_ram_base(0x48000000, tree.data()), 0x80000000U);
}

}  // namespace
