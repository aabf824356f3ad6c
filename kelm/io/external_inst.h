// The members of the outside-program family built so far, for the
// instantiation units kelm/io/inst/external_*.cpp and for the test that
// links every one of them: M(return type, class, name, parameters).
#pragma once

// Readers, for float images.
#define KELM_EXTERNAL_READERS(M, T) M(Kelm<T>&, Kelm<T>, load_other, (const char*))
