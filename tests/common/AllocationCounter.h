// Counting heap allocations, to show that code meant for the audio thread never allocates.
// A test binary that links mv7_allocation_counter (mv7_count_allocations in its folder's
// CMakeLists.txt) runs with this replacement of the global operator new and delete, which counts
// only on a thread inside a CountAllocations scope: the fixture, GoogleTest and worker threads
// allocate freely, while everything the scoped thread does is seen.
//
//   long allocations = 0;
//   {
//     CountAllocations counting;
//     engine.Render();
//     allocations += counting.Count();
//   }
//   EXPECT_EQ(allocations, 0);
#pragma once

namespace mv7::test {

class CountAllocations {
 public:
  CountAllocations() noexcept;  // arms the calling thread; Count starts at zero
  ~CountAllocations();          // disarms it (scopes may nest)
  long Count() const noexcept;  // allocations made on this thread since the scope opened

  CountAllocations(const CountAllocations&) = delete;
  CountAllocations& operator=(const CountAllocations&) = delete;

 private:
  long mStart;
};

}  // namespace mv7::test
