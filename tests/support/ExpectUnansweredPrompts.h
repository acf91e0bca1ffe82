#pragma once

namespace qv::test {

// Every test fails on a prompt it did not answer. A test that checks what an unanswered prompt
// gives holds one of these: while it lives, unanswered prompts are only counted.
class ExpectUnansweredPrompts
{
public:
    ExpectUnansweredPrompts();
    ~ExpectUnansweredPrompts();
    ExpectUnansweredPrompts(const ExpectUnansweredPrompts&) = delete;
    ExpectUnansweredPrompts& operator=(const ExpectUnansweredPrompts&) = delete;

    // Installs the handler that fails the running test.
    static void failOnUnansweredPrompts();
};

} // namespace qv::test
