// Subcommands on a finished case: re-rendering its dumps and converting them for ParaView.
#pragma once

namespace kb {

// argv holds the arguments after the subcommand's name.
int render_command(int argc, char** argv);
int export_vtk_command(int argc, char** argv);

}  // namespace kb
