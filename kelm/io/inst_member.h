// The instantiation of one member from the lists of the <family>_inst.h
// headers: M(return type, class, name, parameters and qualifiers).
#pragma once

#define KELM_INSTANTIATE_MEMBER(R, scope, name, params) template R scope::name params;
