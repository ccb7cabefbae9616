// The plug-in's own quicksort, built into this test once more under a name of
// its own, and the qsort every native program links: the same code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Renames the qsort in runtime/qsort.cpp to pluginQsort for this include only, so it can be linked
// beside the C library's. After the #undef, std::qsort below again names the library function.
#define qsort pluginQsort
#include "runtime/qsort.cpp"
#undef qsort

namespace {

// Every compared element must be a whole element of the array being sorted.
const unsigned char* sortedBase;
// sortedBase, sortedCount and sortedSize describe the array being sorted and must be set before
// each sort. strayComparisons counts comparisons handed a pointer that is not a whole element of
// that array.
std::size_t sortedCount, sortedSize, strayComparisons;

// True only for a pointer inside the array at an exact multiple of the element size. With size 69,
// base+138 is element 2, while base+140 or base+count*69 is refused.
bool isElement(const void* p) {
    auto* at = static_cast<const unsigned char*>(p);
    return at >= sortedBase && at < sortedBase + sortedCount * sortedSize &&
           (at - sortedBase) % sortedSize == 0;
}

// memcpy is used because an element at base+69 is not aligned for a 32-bit read.
std::int32_t keyOf(const void* element) {
    std::int32_t key;
    std::memcpy(&key, element, sizeof key);
    return key;
}

// A stray pointer is counted and answered with 0 rather than read. Keys are compared, not
// subtracted, so keys far apart cannot overflow the result.
int compareKeys(const void* a, const void* b) {
    if (!isElement(a) || !isElement(b)) {
        ++strayComparisons;
        return 0;
    }
    std::int32_t x = keyOf(a), y = keyOf(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

using Element = std::vector<unsigned char>;

// The key in the first four bytes; the rest tells equal keys apart.
std::vector<Element> elementsOf(const std::vector<std::int32_t>& keys, std::size_t size) {
    std::vector<Element> elements;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        Element e(size);
        std::memcpy(e.data(), &keys[i], sizeof keys[i]);
        // Bytes from offset 4 on are set to i*7+b, so elements with equal keys still differ;
        // element 2 has 18 at byte 4. With 4-byte elements there are no such bytes, and equal keys
        // make identical elements.
        for (std::size_t b = 4; b < size; ++b) e[b] = static_cast<unsigned char>(i * 7 + b);
        elements.push_back(e);
    }
    return elements;
}

std::vector<std::int32_t> iota(int n, int from, int step) {
    std::vector<std::int32_t> keys;
    for (int i = 0; i < n; ++i) keys.push_back(from + i * step);
    return keys;
}

// The generator has a fixed seed, so every run sorts the same keys. Keys fall in 0..range-1, so a
// small range such as 5 over 200 keys gives many ties.
std::vector<std::int32_t> scrambled(int n, int range) {
    std::vector<std::int32_t> keys;
    std::uint32_t x = 12345;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        keys.push_back(static_cast<std::int32_t>((x >> 16) % static_cast<std::uint32_t>(range)));
    }
    return keys;
}

struct SortCase {
    std::string label;
    std::vector<std::int32_t> keys;
    std::size_t size;  // bytes per element
};

TEST(PluginQsort, SortsEveryShapeOfInput) {
    const SortCase cases[] = {
        {"0 elements", {}, 4},
        {"1 element", {5}, 4},
        {"2 elements, reversed", {2, 1}, 4},
        {"9 elements, just past the insertion sort", {9, 3, 7, 1, 8, 2, 6, 4, 5}, 4},
        {"sorted", iota(50, 0, 1), 4},
        {"reversed", iota(50, 49, -1), 4},
        {"all equal", std::vector<std::int32_t>(40, 7), 4},
        {"ties", scrambled(200, 5), 4},
        {"scrambled", scrambled(300, 1000), 4},
        {"69-byte elements, ties", scrambled(150, 12), 69},
        {"69-byte elements, reversed", iota(70, 69, -1), 69},
    };
    for (const SortCase& c : cases) {
        std::vector<Element> elements = elementsOf(c.keys, c.size);
        std::vector<unsigned char> array;
        for (const Element& e : elements) array.insert(array.end(), e.begin(), e.end());
        // The comparator checks its pointers against these, so they must point at this case's
        // array before it is sorted.
        sortedBase = array.data();
        sortedCount = c.keys.size();
        sortedSize = c.size;
        strayComparisons = 0;

        pluginQsort(array.data(), c.keys.size(), c.size, compareKeys);

        EXPECT_EQ(strayComparisons, 0u) << c.label;
        std::vector<Element> result;
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            result.emplace_back(array.begin() + i * c.size, array.begin() + (i + 1) * c.size);
        EXPECT_TRUE(std::is_sorted(result.begin(), result.end(),
                                   [](const Element& a, const Element& b) { return keyOf(a.data()) < keyOf(b.data()); }))
            << c.label;
        // The same elements, each whole.
        std::sort(result.begin(), result.end());
        std::sort(elements.begin(), elements.end());
        EXPECT_EQ(result, elements) << c.label;
    }
}

// Equal keys come out as the DLL orders them, not as a stable sort would: the
// native checks of the computation see the plug-in's order of ties.
TEST(PluginQsort, IsTheQsortOfNativePrograms) {
    std::vector<unsigned char> ours, linked;
    for (const Element& e : elementsOf(scrambled(150, 12), 69)) ours.insert(ours.end(), e.begin(), e.end());
    // Both copies start with the same bytes, so an equal result means the two sorts also placed
    // every tie alike.
    linked = ours;
    const std::vector<unsigned char> before = ours;
    sortedBase = ours.data();
    sortedCount = 150;
    sortedSize = 69;
    pluginQsort(ours.data(), 150, 69, compareKeys);
    // Only the base changes; the count and size already set still describe this copy.
    sortedBase = linked.data();
    std::qsort(linked.data(), 150, 69, compareKeys);
    EXPECT_EQ(linked, ours);
    std::vector<Element> stable;
    for (std::size_t i = 0; i < 150; ++i) stable.emplace_back(before.begin() + i * 69, before.begin() + (i + 1) * 69);
    std::stable_sort(stable.begin(), stable.end(),
                     [](const Element& a, const Element& b) { return keyOf(a.data()) < keyOf(b.data()); });
    std::vector<unsigned char> stableBytes;
    for (const Element& e : stable) stableBytes.insert(stableBytes.end(), e.begin(), e.end());
    // 150 elements on 12 keys give many ties. If a stable sort ordered them differently, the
    // plug-in's sort has reordered ties, and the check above shows the linked qsort reorders them
    // the same way.
    EXPECT_NE(ours, stableBytes) << "ties kept in order: not the plug-in's quicksort";
}

}  // namespace
