#include <gtest/gtest.h>

#include "ui/SkinFlowLayout.h"

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

// The test framework finds this by the argument's namespace, so it has to stay outside the unnamed
// namespace below. With it, a failure shows corners instead of raw bytes.
void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

namespace {

using Item = CSkinFlowLayout::Item;

Item sized(int w, int h)
{
    Item item;
    item.naturalWidth = w;
    item.naturalHeight = h;
    return item;
}

// Works on its own copy and returns it, so a changed item can be written inline in the table. The
// parameter is a plain function pointer, so the lambdas passed in can't capture anything.
Item with(Item item, void (*change)(Item&))
{
    change(item);
    return item;
}

// The two lists run in parallel: expected[i] is the place of items[i].
struct FlowCase
{
    std::string name;
    Rect content;
    std::vector<Item> items;
    std::vector<Rect> expected;
};

std::vector<FlowCase> flowCases()
{
    // In the first case two items fill x 0 to 60; the third would end at 90, past the content's
    // right edge of 80, so it goes to x 10, below the row at y 20. In the case about the wrap test
    // of a system control, the normal flow stands at 90 and 90 + 20 passes 100, so the system
    // control starts at the content left of 5, although no system control came before it.
    return {
        {"a row starts at the window's left edge, then wraps to the content left", {10, 0, 80, 100},
            {sized(30, 20), sized(30, 20), sized(30, 20)}, {{0, 0, 30, 20}, {30, 0, 60, 20}, {10, 20, 40, 40}}},
        {"width attribute advances the flow past the natural width", {0, 0, 200, 100},
            {with(sized(25, 20), [](Item& i) { i.width = 40; }), sized(25, 20)}, {{0, 0, 40, 20}, {40, 0, 65, 20}}},
        {"zero and negative attributes are ignored", {0, 0, 200, 100},
            {with(sized(25, 20),
                [](Item& i) {
                    // Had the zeros and negatives been applied, the item would be moved or lose
                    // its size; it keeps its natural 25 x 20.
                    i.x = 0;
                    i.y = -3;
                    i.width = -5;
                    i.height = 0;
                })},
            {{0, 0, 25, 20}}},
        {"x and y place the control; the flow continues from it", {0, 0, 200, 100},
            {with(sized(25, 20),
                 [](Item& i) {
                     // The next item continues at 50 + 25 = 75 and also takes over y 7.
                     i.x = 50;
                     i.y = 7;
                 }),
                sized(25, 20)},
            {{50, 7, 75, 27}, {75, 7, 100, 27}}},
        {"horizontal CENTER is measured from the client origin", {10, 0, 110, 100},
            {with(sized(40, 20), [](Item& i) { i.halign = "CENTER"; })}, {{30, 0, 70, 20}}},
        {"CENTER leaves a control that already touches an edge", {0, 0, 100, 100},
            {with(sized(40, 20), [](Item& i) { i.halign = "center"; })}, {{0, 0, 40, 20}}},
        {"RIGHT and BOTTOM in any case", {10, 5, 110, 95},
            {with(sized(40, 20),
                [](Item& i) {
                    // Right is 110 - 40 = 70 and bottom is 95 - 20 = 75, both measured from the
                    // far edges of the content.
                    i.halign = "Right";
                    i.valign = "bottom";
                })},
            {{70, 75, 110, 95}}},
        {"vertical CENTER from the client origin; unknown words change nothing", {0, 10, 100, 110},
            {with(sized(40, 20),
                [](Item& i) {
                    // The content is 100 high, so the centre is (100 - 20) / 2 = 40; the content's
                    // top of 10 is not added.
                    i.y = 5;
                    i.valign = "CENTER";
                    i.halign = "MIDDLE";
                })},
            {{0, 40, 40, 60}}},
        {"a spacer of width 10 moves the next control by 10", {0, 0, 200, 100},
            {with(Item(), [](Item& i) { i.width = 10; }), sized(25, 20)}, {{0, 0, 10, 0}, {10, 0, 35, 20}}},
        {"without a size a control spans the content width and the next one wraps below it", {12, 8, 112, 100},
            {sized(30, 20), with(Item(), [](Item& i) { i.height = 50; }), sized(30, 20)},
            {{0, 8, 30, 28}, {12, 28, 112, 78}, {12, 78, 42, 98}}},
        {"system row: RIGHT edge, 3 from the top, apart from the normal flow", {10, 30, 190, 100},
            {with(sized(20, 16),
                 [](Item& i) {
                     // The item ends at the content's right edge, 190 - 20 = 170, while its y of 3
                     // ignores the content top. The normal item after it starts at x 0 as if
                     // first.
                     i.system = true;
                     i.halign = "RIGHT";
                 }),
                sized(30, 20)},
            {{170, 3, 190, 19}, {0, 30, 30, 50}}},
        {"system controls run on from the previous system control", {0, 30, 200, 100},
            {with(sized(20, 16), [](Item& i) { i.system = true; }),
                with(sized(20, 16), [](Item& i) { i.system = true; })},
            {{0, 3, 20, 19}, {20, 3, 40, 19}}},
        {"the wrap test of a system control uses the normal flow", {5, 30, 100, 200},
            {sized(90, 20), with(sized(20, 16), [](Item& i) { i.system = true; })}, {{0, 30, 90, 50}, {5, 3, 25, 19}}},
        {"no background: an empty content rectangle stacks every control at x 0", {0, 0, 0, 0},
            {sized(30, 20), sized(30, 10)}, {{0, 0, 30, 20}, {0, 20, 30, 30}}},
    };
}

void PrintTo(const FlowCase& c, std::ostream* os)
{
    *os << c.name;
}

class SkinFlow : public testing::TestWithParam<FlowCase>
{
};

TEST_P(SkinFlow, Places)
{
    const FlowCase& c = GetParam();
    // A new layout per case, because Place() moves the flow position it starts from next time.
    CSkinFlowLayout flow;
    flow.SetContent(c.content);
    // Must stop the test when the lengths differ, since the loop indexes both lists with the same
    // i.
    ASSERT_EQ(c.items.size(), c.expected.size());
    for (size_t i = 0; i < c.items.size(); ++i)
        EXPECT_EQ(flow.Place(c.items[i]), c.expected[i]) << "item " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkinFlow, testing::ValuesIn(flowCases()), [](const testing::TestParamInfo<FlowCase>& param) {
        // Test names may hold only letters, digits and underscores, so spaces and punctuation
        // become underscores: "RIGHT and BOTTOM in any case" turns into
        // RIGHT_and_BOTTOM_in_any_case. Two titles that differ in punctuation alone would collide.
        std::string name;
        for (char ch : param.param.name)
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

} // namespace
