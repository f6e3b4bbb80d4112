// The render-node system on its own: the device sweeps, the per-frame walks, owner filtering,
// group order and visibility, driven by probe nodes that record what is called on them.

#include "scenetest.h"

#include "scene/d3dbase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using scenetest::SceneTest;

namespace {

// One log for all probes, so the order of calls between nodes can be compared. Tests clear it
// before each step they want to look at on its own.
std::vector<std::string> g_calls;

// A node that logs "<name>.<call>" and answers what it is told to.
class Probe : public D3DBase {
public:
    // The base constructor puts the node at the end of the scene's new list; setting the group
    // then decides which marker it will follow once restored.
    Probe(SceneContext& scene, std::string name, int group = 1) : D3DBase(scene), m_name(std::move(name))
    {
        SetRenderGroup(group);
    }

    Result InitDeviceObjects() override { return log("init", initResult); }
    Result RestoreDeviceObjects() override
    {
        // Counts down, so a test can ask for a given number of failed restores followed by
        // success. Each failed attempt is still logged, with -5 as its result.
        if (restoreFailures > 0) {
            --restoreFailures;
            return log("restore", -5);
        }
        return log("restore", 0);
    }
    Result InvalidateDeviceObjects() override { return log("invalidate", invalidateResult); }
    Result DeleteDeviceObjects() override { return log("delete", 0); }
    Result FrameMove(int32_t elapsedMs) override
    {
        lastElapsed = elapsedMs;
        // The call is logged and its result kept in a local before the action runs, because
        // afterwards this node and its members may be gone.
        Result r = log("move", moveResult);
        if (onMove) {
            // Running the copy keeps the function object alive while it executes; deleting the
            // node would otherwise destroy onMove in the middle of its own call.
            auto action = onMove; // the action may delete this node
            action(*this);
        }
        return r;
    }
    Result Render() override { return log("render", 0); }

    Result initResult = 0;
    int restoreFailures = 0;
    Result invalidateResult = 0;
    Result moveResult = 0;
    int32_t lastElapsed = -1;
    std::function<void(Probe&)> onMove;

private:
    // Hands the result straight back, so a device call can record itself and answer in one
    // statement.
    Result log(const char* call, Result r)
    {
        g_calls.push_back(m_name + "." + call);
        return r;
    }
    std::string m_name;
};

// The names of the nodes of a list, in order ("|g" for the marker of group g).
std::vector<std::string> names(const SceneContext& scene, const TList<D3DBase>& list,
                               const std::vector<Probe*>& probes)
{
    std::vector<std::string> out;
    for (auto* n = list.firstNode(); n; n = n->nextNode()) {
        // A link without an owner is a group marker. The markers are elements of the renderGroups
        // array, so subtracting the array's start gives the group number: the link at
        // renderGroups[3] becomes "|3".
        if (!n->owner()) {
            out.push_back("|" + std::to_string(n - scene.renderGroups));
            continue;
        }
        // Nodes are matched by address and written as their index in probes. One that is not in
        // probes adds nothing to the result.
        for (size_t i = 0; i < probes.size(); ++i) {
            if (probes[i] == n->owner()) {
                out.push_back(std::to_string(i));
            }
        }
    }
    return out;
}

std::vector<std::string> callsOf(const std::string& call)
{
    std::vector<std::string> out;
    for (const std::string& c : g_calls) {
        // The size test comes first because the subtraction is unsigned and would wrap for a
        // shorter entry. For "late.render" and "render", 11 - 6 = 5, the character at 4 is the
        // dot, and the name is the first 4 characters.
        if (c.size() > call.size() && c.compare(c.size() - call.size(), call.size(), call) == 0 &&
            c[c.size() - call.size() - 1] == '.') {
            out.push_back(c.substr(0, c.size() - call.size() - 1));
        }
    }
    return out;
}

using Strings = std::vector<std::string>;

class RenderNodes : public SceneTest {
protected:
    // The last argument holds the device back, so tests can make nodes first and call startDevice
    // themselves.
    RenderNodes() : SceneTest(640, 480, false) {}
    void SetUp() override
    {
        SceneTest::SetUp();
        g_calls.clear();
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        // NewOwnerId leaves this value raised, while new nodes are expected to start with owner 1.
        scene.currentOwnerId = 1;
    }
};

} // namespace

TEST_F(RenderNodes, NodesMadeBeforeTheDeviceComeUpWithItAndLaterOnesAtTheNextRestorePending)
{
    // Without a device a node can only wait in the new list, so no device call is logged yet.
    Probe early(scene, "early");
    EXPECT_EQ(early.GetState(), D3DBase::kStateNew);
    EXPECT_EQ(scene.newList.first(), &early);
    EXPECT_EQ(early.GetOwnerId(), 1) << "owner id starts as 1";

    // Brings up the device and the shared objects, then initialises and restores the waiting
    // nodes, in that order for each node.
    startDevice();
    EXPECT_EQ(g_calls, (Strings{"early.init", "early.restore"}));
    EXPECT_TRUE(early.IsRestored());
    EXPECT_EQ(scene.renderDevice, device.get());
    EXPECT_FLOAT_EQ(scene.scaleX, 1.0f);
    EXPECT_FLOAT_EQ(scene.scaleY, 1.0f);
    ASSERT_NE(scene.matrixStack, nullptr);
    EXPECT_EQ(scene.matrixStack->top(), platform::gfx::matrixIdentity());
    EXPECT_NE(scene.stateBlockFlat2D, kNoStateBlock);
    EXPECT_NE(scene.stateBlockTextured2D, kNoStateBlock);

    g_calls.clear();
    Probe late(scene, "late");
    // The walk goes through the render list, and late is still in the new list, so it is passed
    // over without an error.
    ASSERT_TRUE(D3DBase::RenderAll(scene, nullptr, 0));
    EXPECT_EQ(g_calls, (Strings{"early.render"})) << "not drawn before it is restored";
    g_calls.clear();
    ASSERT_TRUE(D3DBase::RestorePending(scene));
    ASSERT_TRUE(D3DBase::RenderAll(scene, nullptr, 0));
    // Both nodes are in group 1. A restored node is placed directly after its group's marker, so
    // late now comes before early.
    EXPECT_EQ(g_calls, (Strings{"late.init", "late.restore", "late.render", "early.render"}));
}

TEST_F(RenderNodes, GroupsAreDrawnInOrderAndTheNodePlacedLastFirstWithinAGroup)
{
    // Groups 0 to 6 each have a marker in the one render list, and a node stands behind its own. b
    // and d share group 1; d is restored later and so is placed in front.
    Probe a(scene, "a", 3), b(scene, "b", 1), c(scene, "c", 0), d(scene, "d", 1), e(scene, "e", 6);
    startDevice();
    EXPECT_EQ(names(scene, scene.renderList, {&a, &b, &c, &d, &e}),
              (Strings{"|0", "2", "|1", "3", "1", "|2", "|3", "0", "|4", "|5", "|6", "4"}));
    EXPECT_EQ(D3DBase::CountMisplaced(scene), 0);

    g_calls.clear();
    ASSERT_TRUE(D3DBase::RenderAll(scene, nullptr, 0));
    EXPECT_EQ(callsOf("render"), (Strings{"c", "d", "b", "a", "e"}));

    // The same group changes nothing; another group puts the node first there.
    b.SetRenderGroup(1);
    EXPECT_EQ(names(scene, scene.renderList, {&a, &b, &c, &d, &e}),
              (Strings{"|0", "2", "|1", "3", "1", "|2", "|3", "0", "|4", "|5", "|6", "4"}));
    b.SetRenderGroup(3);
    EXPECT_EQ(names(scene, scene.renderList, {&a, &b, &c, &d, &e}),
              (Strings{"|0", "2", "|1", "3", "|2", "|3", "1", "0", "|4", "|5", "|6", "4"}));
    // A group out of range is ignored.
    b.SetRenderGroup(7);
    b.SetRenderGroup(-1);
    EXPECT_EQ(b.GetRenderGroup(), 3);
    EXPECT_EQ(D3DBase::CountMisplaced(scene), 0);
}

TEST_F(RenderNodes, AStateMovesAndDrawsItsOwnNodesAndTheSharedOnes)
{
    // Owner 0 marks a node as shared by all states. A walk for state 0 takes every visible node,
    // and a walk for any other state takes its own nodes plus the shared ones, so state 9, which
    // owns none, still reaches shared.
    Probe shared(scene, "shared"), five(scene, "five"), six(scene, "six");
    shared.SetOwnerId(0);
    five.SetOwnerId(5);
    six.SetOwnerId(6);
    startDevice();
    struct Case {
        int32_t stateId;
        Strings moved; // in walk order: the last restored first
    } cases[] = {
        {0, {"six", "five", "shared"}},
        {5, {"five", "shared"}},
        {6, {"six", "shared"}},
        {9, {"shared"}},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        EXPECT_TRUE(D3DBase::FrameMoveAll(scene, 40, c.stateId));
        EXPECT_EQ(callsOf("move"), c.moved) << "state " << c.stateId;
        g_calls.clear();
        EXPECT_TRUE(D3DBase::RenderAll(scene, nullptr, c.stateId));
        EXPECT_EQ(callsOf("render"), c.moved) << "state " << c.stateId;
    }
    // The shared node was part of every walk above, and each of them passed 40.
    EXPECT_EQ(shared.lastElapsed, 40);

    // A failing move is recorded on the node; the walk completes and reports it.
    five.moveResult = -3;
    g_calls.clear();
    // The walk does not stop at five: shared comes after it and is still moved. The false result
    // only tells that some node failed; which one is read from the nodes.
    EXPECT_FALSE(D3DBase::FrameMoveAll(scene, 10, 0));
    EXPECT_EQ(callsOf("move"), (Strings{"six", "five", "shared"}));
    EXPECT_EQ(five.GetLastResult(), -3);
    EXPECT_EQ(shared.GetLastResult(), 0);
}

TEST_F(RenderNodes, NewOwnerIdsGoToTheNodesMadeAfterwards)
{
    // The test compares with the counter's current value, so it does not depend on how many ids
    // were handed out earlier.
    const int32_t before = scene.ownerIdCounter;
    const int32_t id = D3DBase::NewOwnerId(scene);
    EXPECT_EQ(id, before + 1);
    EXPECT_EQ(scene.currentOwnerId, id);
    Probe made(scene, "made");
    EXPECT_EQ(made.GetOwnerId(), id);
    // Making a node takes the current id without using up a new one, so the next id follows
    // directly.
    EXPECT_EQ(D3DBase::NewOwnerId(scene), id + 1);
}

TEST_F(RenderNodes, HiddenNodesAreNeitherMovedNorDrawnUntilShown)
{
    Probe early(scene, "early"), shown(scene, "shown");
    // Hiding a new node must not link it into the hidden list, since it still needs to be
    // initialised and restored. The restore then reads the recorded state and puts it there.
    early.Hide();
    EXPECT_EQ(scene.newList.first(), &early) << "a node not yet restored only records the change";
    startDevice();
    EXPECT_EQ(scene.hiddenList.first(), &early);
    EXPECT_FALSE(early.IsVisible());

    g_calls.clear();
    D3DBase::FrameMoveAll(scene, 10, 0);
    D3DBase::RenderAll(scene, nullptr, 0);
    EXPECT_EQ(g_calls, (Strings{"shown.move", "shown.render"}));

    // Once restored, showing or hiding moves a node between lists at once, with no further
    // RestorePending.
    early.Show();
    shown.Hide();
    EXPECT_EQ(scene.hiddenList.first(), &shown);
    g_calls.clear();
    D3DBase::RenderAll(scene, nullptr, 0);
    EXPECT_EQ(g_calls, (Strings{"early.render"}));
    EXPECT_EQ(early.Hide(), 0);
    EXPECT_EQ(early.Hide(), 0) << "hiding twice is harmless";
    // early was hidden later and stands behind shown, and the second Hide does not change that.
    EXPECT_EQ(scene.hiddenList.first(), &shown);
}

TEST_F(RenderNodes, FailedInitialisationsAndRestoresAreRetriedAtEveryRestorePending)
{
    startDevice();
    Probe stubborn(scene, "stubborn"), fine(scene, "fine");
    // stubborn fails first in the walk, and fine is still brought up, so one bad node does not
    // hold back those behind it.
    stubborn.initResult = -1;
    EXPECT_FALSE(D3DBase::RestorePending(scene));
    EXPECT_EQ(stubborn.GetState(), D3DBase::kStateNew);
    EXPECT_EQ(stubborn.GetLastResult(), -1);
    EXPECT_EQ(scene.newList.first(), &stubborn);
    EXPECT_TRUE(fine.IsRestored());

    stubborn.initResult = 0;
    // Two failures make three attempts: the counter goes from 2 to 1 to 0, then the restore
    // succeeds. The node waits in the ready state between them, so the log shows init once and
    // restore three times.
    stubborn.restoreFailures = 2;
    g_calls.clear();
    EXPECT_FALSE(D3DBase::RestorePending(scene));
    EXPECT_EQ(stubborn.GetState(), D3DBase::kStateReady);
    EXPECT_EQ(stubborn.GetLastResult(), -5);
    EXPECT_FALSE(D3DBase::RestorePending(scene));
    EXPECT_TRUE(D3DBase::RestorePending(scene));
    EXPECT_TRUE(stubborn.IsRestored());
    EXPECT_EQ(g_calls, (Strings{"stubborn.init", "stubborn.restore", "stubborn.restore", "stubborn.restore"}));
}

TEST_F(RenderNodes, DeleteTakesEveryNodeBackToNewAndARestartBringsThemBackInOrder)
{
    Probe a(scene, "a"), b(scene, "b");
    startDevice();
    Probe never(scene, "never", 2);
    // The single failure is used up by the RestorePending below. This leaves the node initialised
    // but not restored, and lets its restore succeed after the restart.
    never.restoreFailures = 1;
    Probe hidden(scene, "hidden");
    hidden.Hide();
    EXPECT_FALSE(D3DBase::RestorePending(scene));
    EXPECT_EQ(never.GetState(), D3DBase::kStateReady);

    g_calls.clear();
    // The first sweep puts hidden, b and a behind never in the ready list. The second walks that
    // list, so never is invalidated too although it was not restored, and all four reach the new
    // list in that order.
    EXPECT_TRUE(D3DBase::DeleteDeviceObjectsAll(scene));
    // The invalidate sweep (hidden nodes, then the render list), then once more every ready node,
    // so restored nodes are invalidated twice; the delete slot is never called by the sweeps.
    EXPECT_EQ(callsOf("invalidate"), (Strings{"hidden", "b", "a", "never", "hidden", "b", "a"}));
    EXPECT_TRUE(callsOf("delete").empty());
    for (Probe* p : {&a, &b, &never, &hidden}) {
        EXPECT_EQ(p->GetState(), D3DBase::kStateNew);
    }
    EXPECT_EQ(names(scene, scene.newList, {&a, &b, &never, &hidden}), (Strings{"2", "3", "1", "0"}));
    EXPECT_EQ(scene.renderDevice, nullptr);
    EXPECT_EQ(scene.matrixStack, nullptr);
    EXPECT_EQ(scene.dynamicVB, nullptr);
    // Neither call may touch the nodes without a device: both report failure and a stays new.
    EXPECT_FALSE(D3DBase::RestoreDeviceObjectsAll(scene)) << "no device";
    EXPECT_FALSE(D3DBase::InitDeviceObjectsAll(scene, nullptr));
    EXPECT_EQ(a.GetState(), D3DBase::kStateNew);

    g_calls.clear();
    // Initialising has to come first, as it gives the scene its device again and makes the nodes
    // ready to restore.
    ASSERT_TRUE(D3DBase::InitDeviceObjectsAll(scene, device.get()));
    ASSERT_TRUE(D3DBase::RestoreDeviceObjectsAll(scene));
    EXPECT_EQ(callsOf("init"), (Strings{"never", "hidden", "b", "a"}));
    EXPECT_EQ(callsOf("restore"), (Strings{"never", "hidden", "b", "a"}));
    // The restart restores b before a, and the node placed last stands first, so the two have
    // changed places since the first start. The hidden node returns to its own list because its
    // visibility outlives the device objects.
    EXPECT_EQ(names(scene, scene.renderList, {&a, &b, &never, &hidden}),
              (Strings{"|0", "|1", "0", "1", "|2", "2", "|3", "|4", "|5", "|6"}));
    EXPECT_EQ(scene.hiddenList.first(), &hidden);
}

TEST_F(RenderNodes, InvalidationDropsTheSharedDeviceObjects)
{
    Probe a(scene, "a");
    startDevice();
    EXPECT_TRUE(D3DBase::InvalidateDeviceObjectsAll(scene));
    EXPECT_EQ(scene.dynamicVB, nullptr);
    EXPECT_EQ(scene.stateBlockFlat2D, kNoStateBlock);
    EXPECT_EQ(scene.stateBlockTextured2D, kNoStateBlock);
    EXPECT_EQ(a.GetState(), D3DBase::kStateReady);
    // RestorePending deals with nodes only and does not rebuild the shared vertex buffer, so it
    // fails and leaves the node ready. RestoreDeviceObjectsAll makes the shared objects again and
    // then restores the node.
    EXPECT_FALSE(D3DBase::RestorePending(scene)) << "no 2D vertex buffer";
    EXPECT_EQ(a.GetState(), D3DBase::kStateReady);
    EXPECT_TRUE(D3DBase::RestoreDeviceObjectsAll(scene));
    EXPECT_TRUE(a.IsRestored());
}

TEST_F(RenderNodes, InvalidationReadiesNodesWhateverTheyAnswer)
{
    Probe sulky(scene, "sulky"), hidden(scene, "hidden");
    sulky.invalidateResult = -2;
    hidden.Hide();
    startDevice();
    g_calls.clear();
    // The failure is reported by the sweep and kept on the node, but does not stop it from leaving
    // the restored state: its device objects count as lost either way.
    EXPECT_FALSE(D3DBase::InvalidateDeviceObjectsAll(scene));
    EXPECT_EQ(g_calls, (Strings{"hidden.invalidate", "sulky.invalidate"})) << "hidden nodes first";
    EXPECT_EQ(sulky.GetState(), D3DBase::kStateReady);
    EXPECT_EQ(sulky.GetLastResult(), -2);
    EXPECT_EQ(names(scene, scene.readyList, {&sulky, &hidden}), (Strings{"1", "0"}));
}

TEST_F(RenderNodes, AWalkSurvivesNodesThatHideMoveOrDestroyThemselvesOrOthers)
{
    // These two are made with new because they are deleted during the walk; the others outlive it
    // on the stack.
    auto* gone = new Probe(scene, "gone");
    auto* doomed = new Probe(scene, "doomed");
    Probe shy(scene, "shy"), regrouped(scene, "regrouped"), victim(scene, "victim"), hider(scene, "hider"), last(scene, "last");
    startDevice();
    // Walk order: last, hider, victim, regrouped, shy, doomed, gone.
    last.onMove = [gone](Probe&) { delete gone; };
    doomed->onMove = [](Probe& self) { delete &self; };
    shy.onMove = [](Probe& self) { self.Hide(); };
    regrouped.onMove = [](Probe& self) { self.SetRenderGroup(0); };
    hider.onMove = [&victim](Probe&) { victim.Hide(); };
    g_calls.clear();
    EXPECT_TRUE(D3DBase::FrameMoveAll(scene, 16, 0));
    // victim is hidden before its turn and gone is destroyed before its own. regrouped moves to
    // group 0, behind the walk, and is not visited twice.
    EXPECT_EQ(callsOf("move"), (Strings{"last", "hider", "regrouped", "shy", "doomed"}));
    EXPECT_EQ(D3DBase::CountMisplaced(scene), 0);

    g_calls.clear();
    regrouped.onMove = nullptr;
    // The action still holds the pointer to the deleted node, so it must not run a second time.
    last.onMove = nullptr;
    EXPECT_TRUE(D3DBase::RenderAll(scene, nullptr, 0));
    // regrouped now leads because group 0 is drawn first. shy and victim are hidden, and the two
    // heap nodes no longer exist.
    EXPECT_EQ(callsOf("render"), (Strings{"regrouped", "last", "hider"}));
}

TEST_F(RenderNodes, TheMisplacementCountSeesNodesAfterALowerGroupsMarker)
{
    Probe node(scene, "node", 4);
    startDevice();
    EXPECT_EQ(D3DBase::CountMisplaced(scene), 0);
    // Links the node behind marker 1 while its own group stays 4, a mismatch SetRenderGroup would
    // not produce. Relink goes by the stored group and puts it back.
    node.insertAfter(scene.renderGroups[1]); // behind the lists' back
    EXPECT_EQ(D3DBase::CountMisplaced(scene), 1);
    node.Relink();
    EXPECT_EQ(D3DBase::CountMisplaced(scene), 0);
}

TEST(StepToward, MovesByAtMostTheStepAndStopsAtTheTarget)
{
    // Steps that would pass the target end on it: 0.9 + 0.25 = 1.15 gives 1, and 0.1 - 0.25 =
    // -0.15 gives 0. The step is given as a positive size, and the direction comes from the two
    // values.
    EXPECT_FLOAT_EQ(stepToward(0.0f, 1.0f, 0.25f), 0.25f);
    EXPECT_FLOAT_EQ(stepToward(0.9f, 1.0f, 0.25f), 1.0f);
    EXPECT_FLOAT_EQ(stepToward(1.0f, 0.0f, 0.25f), 0.75f);
    EXPECT_FLOAT_EQ(stepToward(0.1f, 0.0f, 0.25f), 0.0f);
    EXPECT_FLOAT_EQ(stepToward(0.5f, 0.5f, 0.25f), 0.5f);
}
