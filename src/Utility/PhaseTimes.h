// Where the time to the first paint goes: the benchmark build of the program
// (scripts/bench-startup.sh) is compiled with VW_PHASE_TIMES and records, for each
// phase of start-up, the time spent in it. Without that switch, as shipped, every
// mark below compiles to nothing.
//
//   VW_PHASE("name");    from here to the end of the enclosing block the time counts
//                        for "name"; a phase entered inside it counts for itself, and
//                        the time after it for "name" again
//   VW_PHASE_NEXT("name");  from here the time counts for "name", until the next
//                        VW_PHASE_NEXT or the end of the enclosing VW_PHASE
//   VW_PHASE_FIRST_PAINT();  the first paint is done: the budget is complete
//
// Time outside any phase counts for the phase of the enclosing code, at the top for
// "other start-up code". The budget is written beside the program (<exe>.phases)
// when the process ends; the benchmark launcher reads it.
#pragma once

#ifdef VW_PHASE_TIMES
namespace phase {
class Scope {
public:
    explicit Scope(const char* name);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    const char* m_outer;
};
void Next(const char* name);
void FirstPaint();
}  // namespace phase
#define VW_PHASE_JOIN2(a, b) a##b
#define VW_PHASE_JOIN(a, b) VW_PHASE_JOIN2(a, b)
#define VW_PHASE(name) ::phase::Scope VW_PHASE_JOIN(vwPhase, __LINE__)(name)
#define VW_PHASE_NEXT(name) ::phase::Next(name)
#define VW_PHASE_FIRST_PAINT() ::phase::FirstPaint()
#else
#define VW_PHASE(name) static_cast<void>(0)
#define VW_PHASE_NEXT(name) static_cast<void>(0)
#define VW_PHASE_FIRST_PAINT() static_cast<void>(0)
#endif
