/*
 * Tests SmartPointer's shared ownership. The last holder deletes the object, and empty pointers
 * allocate nothing and throw NullPointerException on access. A holder count that cannot grow
 * throws OverflowException, and a counter that cannot be allocated takes the raw object with it.
 * The fixture zeroes Probe's live count before each test and checks it is zero after.
 */
#include "Utilities/Tools/SmartPointer.h"

#include "allocation_probe.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

using Vandrel::Utilities::Exceptions::NullPointerException;
using Vandrel::Utilities::Exceptions::OverflowException;
using Vandrel::Utilities::Tools::SmartPointer;

namespace
{

// Counts the instances alive.
struct Probe
{
    static inline int alive = 0;
    Probe() { ++alive; }
    ~Probe() { --alive; }
    int value = 7;
};

class SmartPointerTest : public testing::Test
{
protected:
    void SetUp() override { Probe::alive = 0; }
    void TearDown() override { EXPECT_EQ(Probe::alive, 0) << "an object leaked"; }
};

TEST_F(SmartPointerTest, EmptyPointersAllocateNothing)
{
    // Reads the program-wide counter from allocation_probe, so copying and assigning empty
    // pointers must not allocate a counter.
    const std::size_t before = AllocationProbe::Count();
    SmartPointer<Probe> fromNull(nullptr);
    SmartPointer<Probe> copy(fromNull);
    SmartPointer<Probe> assigned;
    assigned = copy;
    EXPECT_EQ(AllocationProbe::Count(), before);
    EXPECT_THROW(assigned.operator->(), NullPointerException);
}

TEST_F(SmartPointerTest, LastHolderDeletesTheObject)
{
    auto first = std::make_unique<SmartPointer<Probe>>(new Probe);
    {
        SmartPointer<Probe> second(*first);
        EXPECT_EQ(second->value, 7);
        // Destroys the first holder while second still shares the object, so the count drops from
        // two to one without a delete.
        first.reset();
        EXPECT_EQ(Probe::alive, 1);
        EXPECT_EQ((*second).value, 7);
    }
    EXPECT_EQ(Probe::alive, 0);
}

TEST_F(SmartPointerTest, AssignmentBetweenHoldersKeepsTheCount)
{
    SmartPointer<Probe> a(new Probe);
    auto b = std::make_unique<SmartPointer<Probe>>(a);
    auto& self = a;
    a = self;
    a = *b;
    *b = a;
    a = SmartPointer<Probe>();
    EXPECT_EQ(Probe::alive, 1) << "b still holds the object";
    b.reset();
    EXPECT_EQ(Probe::alive, 0);
}

TEST_F(SmartPointerTest, AssigningEmptyToLastHolderDeletesTheObject)
{
    SmartPointer<Probe> holder(new Probe);
    holder = SmartPointer<Probe>();
    EXPECT_EQ(Probe::alive, 0);
    EXPECT_THROW(*holder, NullPointerException);
}

// A list held only through its links: moving along it releases each node the old holder owned, while
// the next node is reached through that very node.
struct Node
{
    explicit Node(int i) : index(i) { ++alive; }
    ~Node() { --alive; }
    static inline int alive = 0;
    int index;
    SmartPointer<Node> next;
};

TEST_F(SmartPointerTest, AssigningThroughTheReleasedObjectIsSafe)
{
    SmartPointer<Node> cursor(new Node(0));
    cursor->next = SmartPointer<Node>(new Node(1));
    cursor->next->next = SmartPointer<Node>(new Node(2));
    ASSERT_EQ(Node::alive, 3);

    // The right side is a member of node 0, which cursor is about to release; the assignment must
    // take its hold on node 1 before node 0 and its member are destroyed.
    cursor = cursor->next;
    EXPECT_EQ(Node::alive, 2);
    EXPECT_EQ(cursor->index, 1);
    cursor = cursor->next;
    EXPECT_EQ(Node::alive, 1);
    EXPECT_EQ(cursor->index, 2);
    cursor = cursor->next;
    EXPECT_EQ(Node::alive, 0);
}

TEST_F(SmartPointerTest, CountCannotWrapIntoDeletingAHeldObject)
{
    SmartPointer<Probe> first(new Probe);
    // first plus 65534 copies make 65535 holders; one more copy is expected to throw rather than
    // wrap the count round to zero.
    std::vector<SmartPointer<Probe>> holders(65534, first);
    EXPECT_THROW(SmartPointer<Probe>{first}, OverflowException);

    SmartPointer<Probe> other(new Probe);
    EXPECT_THROW(other = first, OverflowException);
    EXPECT_EQ(other->value, 7) << "a failed assignment leaves the target as it was";
    other = SmartPointer<Probe>();

    // Dropping the copies brings the count back to one holder, so copying succeeds again.
    holders.clear();
    EXPECT_EQ(Probe::alive, 1);
    SmartPointer<Probe> again(first);
    EXPECT_EQ(again->value, 7);
}

TEST_F(SmartPointerTest, CounterThatCannotBeAllocatedDoesNotLeakTheObject)
{
    Probe* raw = new Probe;
    // The counter's allocation fails after the Probe already exists; the constructor is expected
    // to delete raw before the exception leaves it.
    AllocationProbe::FailNextAllocation();
    EXPECT_THROW(SmartPointer<Probe>{raw}, std::bad_alloc);
    EXPECT_EQ(Probe::alive, 0);
}

namespace Locks
{
struct Impl
{
};
} // namespace Locks

TEST_F(SmartPointerTest, NullAccessThrowsWithThrowSiteAndGuardOfTheOperator)
{
    SmartPointer<Locks::Impl> empty;
    // The asterisk is escaped because each name is spliced into a regular expression below.
    const std::pair<const char*, std::function<void()>> accesses[] = {
        {"operator->", [&] { (void)empty.operator->(); }},
        {"operator\\*", [&] { (void)*empty; }},
    };
    for (const auto& [name, access] : accesses)
    {
        try
        {
            access();
            ADD_FAILURE() << "no exception";
        }
        catch (const NullPointerException& e)
        {
            EXPECT_TRUE(std::regex_match(e.what(), std::regex(R"(accessed null pointer \(.*Locks::Impl\))")))
                << e.what();
            const auto& trace = e.GetTrace();
            ASSERT_EQ(trace.size(), 2u);
            // Each trace entry names the operator and a line in SmartPointer.h; the throw site
            // comes first and the operator's guard second, and the throw site's line must come
            // before the guard's.
            const std::regex entry(
                std::string(R"(::Vandrel::Utilities::Tools::SmartPointer<.*Locks::Impl>::)") + name +
                R"(\(\): .*/src/Utilities/Tools/SmartPointer\.h:(\d+))");
            std::smatch throwSite;
            std::smatch guard;
            ASSERT_TRUE(std::regex_match(trace[0], throwSite, entry)) << trace[0];
            ASSERT_TRUE(std::regex_match(trace[1], guard, entry)) << trace[1];
            EXPECT_LT(std::stoi(throwSite[1]), std::stoi(guard[1]));
        }
    }
}

} // namespace
