// Speed of the course queries the ride makes every tick, and of closing a loop in the editor.
#include "course/_course.h"

#include <benchmark/benchmark.h>

namespace {

// 50 legs: out 100 m, a U-turn of sixteen curves, 120 m back past the start, another U-turn.
void buildFiftyLegLoop(_Course& course)
{
    course.Tidy();
    for (int i = 0; i < 10; ++i)
        course.AppendLeg(STREIGHT, 10.0f, 0.01f * (i % 3), 0.0f);
    for (int i = 0; i < 16; ++i)
        course.AppendLeg(CURVE, 12.5f, 0.0f, 11.25f);
    for (int i = 0; i < 8; ++i)
        course.AppendLeg(STREIGHT, 15.0f, -0.01f * (i % 2), 0.0f);
    for (int i = 0; i < 16; ++i)
        course.AppendLeg(CURVE, 12.5f, 0.0f, 11.25f);
    course.GetLastLegInfo(true);
}

// A rider moving along the course: nearby distances through the rider's own cursor.
void BM_PositionAtRiding(benchmark::State& state)
{
    _Course course;
    buildFiftyLegLoop(course);
    const float length = course.GetEndDistance();
    float d = 0.0f;
    CoursePosition at;
    for (auto _ : state) {
        course.PositionAt(d, 0, at);
        benchmark::DoNotOptimize(at);
        d += 0.37f;
        if (d > length)
            d = 0.0f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PositionAtRiding);

// The same on a closed loop, where every distance is first wrapped onto the lap.
void BM_PositionAtClosedLoop(benchmark::State& state)
{
    _Course course;
    buildFiftyLegLoop(course);
    if (!course.CloseLoop(true, true))
        state.SkipWithError("the loop did not close");
    float d = 0.0f;
    CoursePosition at;
    for (auto _ : state) {
        course.PositionAt(d, 1, at);
        benchmark::DoNotOptimize(at);
        d += 0.37f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PositionAtClosedLoop);

// Far jumps without a remembered cursor: every query walks from the first leg.
void BM_PositionAtNoCursor(benchmark::State& state)
{
    _Course course;
    buildFiftyLegLoop(course);
    const float length = course.GetEndDistance();
    float d = 0.0f;
    CoursePosition at;
    for (auto _ : state) {
        course.PositionAt(d, -1, at);
        benchmark::DoNotOptimize(at);
        d += 97.3f;
        if (d > length)
            d -= length;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PositionAtNoCursor);

// Closing the loop of a 50-leg course; the undo that reopens it is kept out of the timing.
void BM_CloseLoop50Legs(benchmark::State& state)
{
    _Course course;
    buildFiftyLegLoop(course);
    for (auto _ : state) {
        if (!course.CloseLoop(true, true)) {
            state.SkipWithError("the loop did not close");
            break;
        }
        state.PauseTiming();
        course.UndoLastLeg();
        course.GetLastLegInfo(true);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CloseLoop50Legs)->Unit(benchmark::kMillisecond);

// The editing information, with the loop test the editor runs after every edit.
void BM_LastLegInfo50Legs(benchmark::State& state)
{
    _Course course;
    buildFiftyLegLoop(course);
    for (auto _ : state)
        benchmark::DoNotOptimize(course.GetLastLegInfo(true));
}
BENCHMARK(BM_LastLegInfo50Legs)->Unit(benchmark::kMillisecond);

} // namespace
