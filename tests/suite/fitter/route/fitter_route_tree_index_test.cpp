// The index of a large tree answers the elements that may lead near a target: within the radius
// beyond their reach, wherever they lie in the index.
#include "fitter/route/fitter_route_tree_index.h"
#include "fitter_route_fixture.h"

#include <algorithm>

namespace {

class FitterRouteTreeIndex : public ROUTE_DEVICE_FIXTURE {};

TEST_F(FitterRouteTreeIndex, AnswersExactlyTheElementsWithinReachAndRadiusOfTheTarget) {
    // Every fifth element of the die, in tree order, the index taken in two steps.
    std::vector<ROUTE_TREE_NODE> tree;
    for (uint32_t node = 0; node < device->size(); node += 5) tree.push_back({node, -1, {}, false});
    ROUTE_TREE_INDEX index(*device);
    const std::vector<ROUTE_TREE_NODE> half(tree.begin(), tree.begin() + std::ptrdiff_t(tree.size() / 2));
    index.grow(half);
    index.grow(tree);
    for (const uint32_t target : {lcell_input(1, 2), lcell_input(7, 8), lcell_input(9, 5)})
        for (const int radius : {0, 3, 20}) {
            SCOPED_TRACE(testing::Message() << "target " << target << ", radius " << radius);
            std::vector<size_t> expected;
            for (size_t t = 0; t < tree.size(); ++t)
                if (device->may_drive_at(tree[t].node, device->tiles_between(tree[t].node, target) - radius)) expected.push_back(t);
            EXPECT_EQ(index.near(target, radius), expected);
        }
}

}  // namespace
