// Cheapest paths over small graphs written as tables, and the same searches against a
// literal open-list scan over random graphs.

#include "core/graphs/Dijkstra.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using quil::IDijkstraNodePtr;
using quil::TDijkstraResult;

class TNode : public quil::TDijkstraNode {
public:
  // The width is the widest search the node lets through, so the node is passable when its width
  // is at least the searched width.
  TNode(std::string AName, double ACost, double AWidth, bool AGoal)
      : FName(std::move(AName)), FCost(ACost), FWidth(AWidth), FGoal(AGoal) {}
  double GetCost() const override { return FCost; }
  double GetWidth() const override { return FWidth; }
  // A goal flag alone is not enough: a goal of width 0.5 answers false to a search of width 1, and
  // true to one of width 0.5.
  bool IsGoal(double AWidth) const override { return FGoal && AWidth <= FWidth; }
  const std::string& Name() const { return FName; }

private:
  std::string FName;
  double FCost;
  double FWidth;
  bool FGoal;
};

// "A:0 B:1 C:5:w0.5 G:1:goal" and edges "A>B A>C B>G C>G" (children in the order given).
class TGraph {
public:
  // All nodes are built before the first edge is read, because an edge may name any node and Get
  // throws std::out_of_range for a name that was not listed.
  TGraph(const std::string& ANodes, const std::string& AEdges) {
    std::istringstream nodes(ANodes);
    for (std::string item; nodes >> item;) {
      std::istringstream parts(item);
      std::string name, cost, extra;
      std::getline(parts, name, ':');
      std::getline(parts, cost, ':');
      double width = 1;
      bool goal = false;
      // The extras after the cost may come in either order. "w0.5" sets the width to 0.5; a node
      // without such a part keeps width 1, the width that most rows search with.
      while (std::getline(parts, extra, ':')) {
        if (extra == "goal")
          goal = true;
        else if (extra[0] == 'w')
          width = std::stod(extra.substr(1));
      }
      FNodes[name] = std::make_shared<TNode>(name, std::stod(cost), width, goal);
    }
    std::istringstream edges(AEdges);
    for (std::string edge; edges >> edge;) {
      auto at = edge.find('>');
      // Children are appended in the order of the text. The tie rows depend on this: swapping "A>B
      // A>C" for "A>C A>B" changes the expected path.
      Get(edge.substr(0, at))->GetChildren().push_back(Get(edge.substr(at + 1)));
    }
  }
  ~TGraph() {
    for (auto& [name, node] : FNodes)
      node->GetChildren().clear(); // cycles hold themselves
  }
  // An empty name yields a null pointer, which is how the tables and the random rounds say that
  // there is no forced goal.
  IDijkstraNodePtr Get(const std::string& AName) const { return AName.empty() ? nullptr : FNodes.at(AName); }
  // Every node has shed the search's bookkeeping.
  bool Clean() const {
    // Only nodes created from the text are checked. A node pushed into a child list by hand, as in
    // the throwing test, is not looked at.
    for (const auto& [name, node] : FNodes)
      if (node->GetTravelledCost() != 0 || node->GetParent())
        return false;
    return true;
  }

private:
  std::map<std::string, std::shared_ptr<TNode>> FNodes;
};

// The cast is unchecked, so each node on the path must be a TNode or derive from it. An empty path
// gives an empty string.
std::string Names(const std::vector<IDijkstraNodePtr>& APath) {
  std::string text;
  for (const auto& node : APath)
    text += (text.empty() ? "" : " ") + static_cast<TNode&>(*node).Name();
  return text;
}

TEST(Dijkstra, TableOfSmallGraphs) {
  struct TCase {
    const char* Name;
    const char* Nodes;
    const char* Edges;
    double Width;
    const char* Forced;
    TDijkstraResult Result;
    const char* Path;
  };
  using R = TDijkstraResult;
  // For "longer but cheaper", A B C D G costs 0+1+1+1+1 = 4, while A E G costs 10. At the limit,
  // B:999998 puts G at 999999, which is no longer followed, while B:999997 puts G at 999998, which
  // still is. In the negative row E is first reached through B at 2; D then stands at 2-5 = -3 and
  // lowers E to -2, so the path runs through C and D.
  const std::vector<TCase> cases = {
      {"start is a goal", "A:0:goal B:1:goal", "A>B", 1, "", R::drSuccess, "A"},
      {"start too narrow", "A:0:w0.5:goal B:1:goal", "A>B", 1, "", R::drNoPathFound, ""},
      {"start too narrow, forced goal", "A:0:w0.5 B:1", "A>B", 1, "B", R::drForcedGoalNotFound, ""},
      {"cheaper of two ways", "A:0 B:1 C:5 D:1:goal", "A>C A>B B>D C>D", 1, "", R::drSuccess, "A B D"},
      {"longer but cheaper", "A:0 B:1 C:1 D:1 E:9 G:1:goal", "A>B B>C C>D D>G A>E E>G", 1, "", R::drSuccess,
       "A B C D G"},
      {"goal unreachable", "A:0 B:1 G:1:goal", "A>B", 1, "", R::drNoPathFound, ""},
      {"cycle without goal", "A:0 B:1 C:1", "A>B B>C C>A C>B", 1, "", R::drNoPathFound, ""},
      {"narrow node avoided", "A:0 N:1:w0.5 W:5 G:1:goal", "A>N N>G A>W W>G", 1, "", R::drSuccess, "A W G"},
      {"narrow goal is no goal", "A:0 G:1:w0.5:goal", "A>G", 1, "", R::drNoPathFound, ""},
      {"narrow enough for a smaller width", "A:0:w0.5 N:1:w0.5 G:1:w0.5:goal", "A>N N>G", 0.5, "", R::drSuccess,
       "A N G"},
      {"tie: first to enter wins", "A:0 B:1 C:1 D:1:goal", "A>B A>C B>D C>D", 1, "", R::drSuccess, "A B D"},
      {"tie the other way round", "A:0 B:1 C:1 D:1:goal", "A>C A>B B>D C>D", 1, "", R::drSuccess, "A C D"},
      {"tie between goals", "A:0 G1:1:goal G2:1:goal", "A>G1 A>G2", 1, "", R::drSuccess, "A G1"},
      {"cost limit not followed", "A:0 B:999998 G:1:goal", "A>B B>G", 1, "", R::drNoPathFound, ""},
      {"just below the limit", "A:0 B:999997 G:1:goal", "A>B B>G", 1, "", R::drSuccess, "A B G"},
      {"forced goal reached, own goals ignored", "A:0 G:1:goal F:5", "A>G A>F", 1, "F", R::drSuccess, "A F"},
      {"forced goal never met", "A:0 B:1:goal F:1", "A>B", 1, "F", R::drForcedGoalNotFound, ""},
      {"forced goal met only too narrow", "A:0 B:1 F:1:w0.5", "A>B B>F", 1, "F", R::drNoPathFound, ""},
      {"forced goal is the start", "A:0 B:1", "A>B", 1, "A", R::drSuccess, "A"},
      {"negative cost lowers an open node", "A:0 B:1 C:2 D:-5 E:1 G:10:goal", "A>B A>C B>E C>D D>E E>G", 1, "",
       R::drSuccess, "A C D E G"},
  };
  for (const auto& each : cases) {
    TGraph graph(each.Nodes, each.Edges);
    quil::TDijkstra search;
    // The path starts out holding A, so the rows that expect an empty path also show that the
    // search discards what the caller passed in.
    std::vector<IDijkstraNodePtr> path{graph.Get("A")};
    auto result = search.CalculatePath(graph.Get("A"), path, each.Width, graph.Get(each.Forced));
    EXPECT_EQ(result, each.Result) << each.Name;
    EXPECT_EQ(Names(path), each.Path) << each.Name;
    EXPECT_TRUE(graph.Clean()) << each.Name;
  }
}

TEST(Dijkstra, InterfaceIdentities) {
  EXPECT_EQ(quil::GUIDToString(quil::IDijkstraNode::IID), "{0F6F4485-4F23-4468-B853-424CE7A92229}");
  EXPECT_EQ(quil::GUIDToString(quil::IDijkstra::IID), "{036FB4EC-9774-4FB8-BC65-2EF2905F7C62}");
}

TEST(Dijkstra, ResetsTheNodesWhenANodeThrows) {
  // X can be reached only through B, so the exception comes in the middle of a search, when nodes
  // already carry costs and parents that must be taken back.
  class TThrowingNode : public TNode {
  public:
    using TNode::TNode;
    double GetCost() const override { throw std::runtime_error("no cost"); }
  };
  TGraph graph("A:0 B:1", "A>B");
  auto bad = std::make_shared<TThrowingNode>("X", 1, 1, true);
  graph.Get("B")->GetChildren().push_back(bad);
  quil::TDijkstra search;
  std::vector<IDijkstraNodePtr> path;
  EXPECT_THROW(search.CalculatePath(graph.Get("A"), path, 1), std::runtime_error);
  EXPECT_TRUE(graph.Clean());
  EXPECT_TRUE(path.empty());
  // The object is fit for the next search.
  TGraph other("A:0 G:1:goal", "A>G");
  EXPECT_EQ(search.CalculatePath(other.Get("A"), path, 1), TDijkstraResult::drSuccess);
  EXPECT_EQ(Names(path), "A G");
}

// The search as a plain scan of the open list in entry order.
TDijkstraResult ScanSearch(const IDijkstraNodePtr& AStart, std::vector<IDijkstraNodePtr>& APath, double AWidth,
                           const IDijkstraNodePtr& AForced) {
  APath.clear();
  std::vector<IDijkstraNodePtr> open;
  std::vector<IDijkstraNodePtr> finished;
  // Nodes are compared by pointer, not by name or cost.
  auto contains = [](const std::vector<IDijkstraNodePtr>& AList, const IDijkstraNodePtr& ANode) {
    return std::find(AList.begin(), AList.end(), ANode) != AList.end();
  };
  // Decides which failure is reported. Without a forced goal, or with the start as the forced
  // goal, it is true from the outset and a failure reads drNoPathFound.
  bool seen = !AForced || AStart == AForced;
  auto result = TDijkstraResult::drForcedGoalNotFound;
  // A start that is too narrow leaves the open list empty, so the first pass of the loop ends the
  // search.
  if (AStart->GetWidth() >= AWidth)
    open.push_back(AStart);
  for (;;) {
    // The strict comparison keeps the earliest entry among equal costs, which settles ties by
    // entry order. Nodes at 999999 or more are never chosen, so the search can end with entries
    // still open.
    int best = -1;
    for (int i = 0; i < static_cast<int>(open.size()); ++i)
      if (open[i]->GetTravelledCost() < 999999 &&
          (best < 0 || open[i]->GetTravelledCost() < open[best]->GetTravelledCost()))
        best = i;
    if (best < 0) {
      result = seen ? TDijkstraResult::drNoPathFound : TDijkstraResult::drForcedGoalNotFound;
      break;
    }
    IDijkstraNodePtr node = open[best];
    open.erase(open.begin() + best);
    finished.push_back(node);
    // With a forced goal the nodes' own goal flags are ignored, and the width is compared here
    // because IsGoal is not asked.
    if ((!AForced && node->IsGoal(AWidth)) || (node == AForced && AWidth <= node->GetWidth())) {
      // Walks from the goal back to the start and inserts at the front, so the path reads start
      // first. The start never gets a parent, since it is finished before any child is examined,
      // and that ends the walk.
      for (auto at = node; at; at = at->GetParent())
        APath.insert(APath.begin(), at);
      result = TDijkstraResult::drSuccess;
      break;
    }
    for (const auto& child : node->GetChildren()) {
      // Noted before the width test, so a forced goal that was met but is too narrow gives
      // drNoPathFound instead of drForcedGoalNotFound.
      if (child == AForced)
        seen = true;
      // Finished nodes are not reopened, even if a negative cost would now make them cheaper.
      if (contains(finished, child) || child->GetWidth() < AWidth)
        continue;
      double cost = child->GetCost() + node->GetTravelledCost();
      // A missing parent marks a node not reached yet. Its travelled cost is still 0, so the cost
      // comparison alone would reject a first cost of 1.
      if (!child->GetParent() || child->GetTravelledCost() > cost) {
        child->SetTravelledCost(cost);
        child->SetParent(node);
      }
      // A node whose cost was lowered keeps its old place in the list, and with it its rank in
      // ties.
      if (!contains(open, child))
        open.push_back(child);
    }
  }
  // Each node that was given a cost or parent is in one of the two lists, so this restores the
  // whole graph.
  for (auto* list : {&open, &finished})
    for (auto& node : *list) {
      node->SetTravelledCost(0);
      node->SetParent(nullptr);
    }
  return result;
}

TEST(Dijkstra, AgreesWithAnOpenListScanOnRandomGraphs) {
  // The fixed seed repeats the same graphs in each run, so a failing round can be reproduced.
  std::mt19937 random(20261215);
  for (int round = 0; round < 300; ++round) {
    const int count = 2 + static_cast<int>(random() % 30);
    std::ostringstream nodes, edges;
    for (int i = 0; i < count; ++i) {
      // Small integer costs give many ties; a few negative ones lower known nodes.
      int cost = static_cast<int>(random() % 5) - (random() % 10 == 0 ? 3 : 0);
      nodes << "N" << i << ":" << cost << (random() % 6 == 0 ? ":w0.5" : "") << (random() % 5 == 0 ? ":goal" : "")
            << " ";
    }
    // Between 0 and 3 * count - 1 edges. Both ends are drawn freely, so self-loops, repeated edges
    // and unreachable nodes occur.
    const int edgeCount = static_cast<int>(random() % (3 * count));
    for (int e = 0; e < edgeCount; ++e)
      edges << "N" << random() % count << ">N" << random() % count << " ";
    TGraph graph(nodes.str(), edges.str());
    std::string forced = random() % 3 == 0 ? "N" + std::to_string(random() % count) : "";

    quil::TDijkstra search;
    std::vector<IDijkstraNodePtr> ours, expected;
    auto ourResult = search.CalculatePath(graph.Get("N0"), ours, 1, graph.Get(forced));
    // Both searches use the same node objects, so leftovers of the first would distort the second.
    ASSERT_TRUE(graph.Clean());
    auto expectedResult = ScanSearch(graph.Get("N0"), expected, 1, graph.Get(forced));
    // The message prints the graph in TGraph's own notation, so a failing round can be pasted into
    // the table above.
    ASSERT_EQ(ourResult, expectedResult) << nodes.str() << "| " << edges.str() << "| " << forced;
    ASSERT_EQ(Names(ours), Names(expected)) << nodes.str() << "| " << edges.str();
  }
}

} // namespace
