#pragma once
// Cheapest paths over graphs of caller-defined nodes. The search keeps its bookkeeping
// (travelled cost, parent) in the nodes themselves and clears it again before it returns.

#include "platform/rtl/Guid.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quil {

class IDijkstraNode;
using IDijkstraNodePtr = std::shared_ptr<IDijkstraNode>;

class IDijkstraNode {
public:
  // {0F6F4485-4F23-4468-B853-424CE7A92229}
  static constexpr TGUID IID{0x0F6F4485, 0x4F23, 0x4468, {0xB8, 0x53, 0x42, 0x4C, 0xE7, 0xA9, 0x22, 0x29}};
  virtual ~IDijkstraNode() = default;

  virtual IDijkstraNodePtr GetParent() const = 0;
  virtual double GetTravelledCost() const = 0;
  virtual void SetParent(IDijkstraNodePtr AValue) = 0;
  virtual void SetTravelledCost(double AValue) = 0;
  // The cost of stepping onto this node.
  virtual double GetCost() const = 0;
  virtual double GetWidth() const = 0;
  virtual bool IsGoal(double AWidth) const = 0;
  virtual std::vector<IDijkstraNodePtr>& GetChildren() = 0;
};

// The bookkeeping and the child list; the caller's node class adds cost, width and goal.
// Children are held strongly: a graph with cycles stays alive until its owner clears the
// child lists.
class TDijkstraNode : public IDijkstraNode {
public:
  IDijkstraNodePtr GetParent() const override { return FParent; }
  double GetTravelledCost() const override { return FTravelledCost; }
  void SetParent(IDijkstraNodePtr AValue) override { FParent = std::move(AValue); }
  void SetTravelledCost(double AValue) override { FTravelledCost = AValue; }
  std::vector<IDijkstraNodePtr>& GetChildren() override { return FChildren; }

private:
  std::vector<IDijkstraNodePtr> FChildren;
  IDijkstraNodePtr FParent;
  double FTravelledCost = 0;
};

enum class TDijkstraResult { drSuccess, drNoPathFound, drForcedGoalNotFound };

class IDijkstra {
public:
  // {036FB4EC-9774-4FB8-BC65-2EF2905F7C62}
  static constexpr TGUID IID{0x036FB4EC, 0x9774, 0x4FB8, {0xBC, 0x65, 0x2E, 0xF2, 0x90, 0x5F, 0x7C, 0x62}};
  virtual ~IDijkstra() = default;

  // The cheapest path from AStart to a goal (the node's own goal test, or AForcedGoal when
  // given) over nodes at least AWidth wide. APath runs from AStart to the goal, both
  // included; it is empty unless the answer is drSuccess.
  virtual TDijkstraResult CalculatePath(const IDijkstraNodePtr& AStart, std::vector<IDijkstraNodePtr>& APath,
                                        double AWidth, const IDijkstraNodePtr& AForcedGoal = nullptr) = 0;
};

// One search at a time per object and per graph, as the search writes into the nodes.
// Of equally cheap open nodes the one that entered the open list first is taken next;
// travelled costs of 999999 and more are never followed.
class TDijkstra : public IDijkstra {
public:
  static constexpr double Unreachable = 999999;

  TDijkstra();
  ~TDijkstra() override;

  TDijkstraResult CalculatePath(const IDijkstraNodePtr& AStart, std::vector<IDijkstraNodePtr>& APath, double AWidth,
                                const IDijkstraNodePtr& AForcedGoal = nullptr) override;

private:
  struct TState;
  // The number of the cheapest open node, which is taken off the open list; none when empty.
  std::uint32_t TryGetLowestNode();
  bool IsGoal(IDijkstraNode& ANode) const;
  std::vector<IDijkstraNodePtr> BuildPath(std::uint32_t AIndex) const;
  void Reset();

  std::unique_ptr<TState> FState;
};

} // namespace quil
