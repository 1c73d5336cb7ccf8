#include "platform/SharedPortLock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mv7::platform {
namespace {

TEST(SharedPortLock, MembersSeeEachOtherOneOwnsOneTransfers) {
  SharedPortLock a, b, elsewhere;
  ASSERT_TRUE(a.Join("Unit:out"));
  EXPECT_FALSE(a.OthersPresent());
  EXPECT_TRUE(a.Owner());
  ASSERT_TRUE(b.Join("Unit:out"));
  ASSERT_TRUE(elsewhere.Join("Unit:out 2"));  // another port: no member of this one
  EXPECT_TRUE(a.OthersPresent());
  EXPECT_TRUE(b.OthersPresent());
  EXPECT_FALSE(b.Owner());

  EXPECT_TRUE(b.ClaimTransfer());
  EXPECT_TRUE(a.AnotherTransfers());
  EXPECT_FALSE(b.AnotherTransfers());
  EXPECT_FALSE(a.ClaimTransfer());
  b.ReleaseTransfer();
  EXPECT_FALSE(a.AnotherTransfers());
  EXPECT_TRUE(a.ClaimTransfer());
  EXPECT_TRUE(b.AnotherTransfers());

  // The owner leaves (its transfer with it): the next to ask owns the port, alone.
  a.Leave();
  EXPECT_FALSE(b.AnotherTransfers());
  EXPECT_TRUE(b.Owner());
  EXPECT_FALSE(b.OthersPresent());
}

TEST(SharedPortLock, AMemberThatDiesLeavesWithItsProcess) {
  SharedPortLock here;
  ASSERT_TRUE(here.Join("Unit:out"));
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SharedPortLock there;
    there.Join("Unit:out");
    there.ClaimTransfer();
    char c = 1;
    (void)!::write(ready[1], &c, 1);
    (void)!::read(done[0], &c, 1);
    ::_exit(0);  // no destructor: the locks go with the process
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_TRUE(here.OthersPresent());
  EXPECT_TRUE(here.AnotherTransfers());
  ASSERT_EQ(::write(done[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_FALSE(here.OthersPresent());
  EXPECT_FALSE(here.AnotherTransfers());
  for (const int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

}  // namespace
}  // namespace mv7::platform
