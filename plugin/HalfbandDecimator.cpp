#include "plugin/HalfbandDecimator.h"

namespace mv7::plugin {

const std::array<double, 12> HalfbandDecimator::kTwoToOne = {
    0.036681502163648017, 0.13654762463195794, 0.27463175937945444, 0.4231386174365671,
    0.5610986978791953,   0.6775400499741618,  0.769741833863227,   0.8398896248496389,
    0.892260818003879,    0.9315419599631839,  0.9620945483780842,  0.9878163707328959};

const std::array<double, 4> HalfbandDecimator::kFourToTwo = {0.04189399199765617, 0.168903482439952,
                                                             0.39056077292116603, 0.7438957482684793};

}  // namespace mv7::plugin
