// Gives the precompiled-header holder targets a source to compile.
