# Sourced by the command-line tests: their fail flag, the check of an expected value, and a small device
# (a 0.2 cube magnet in an air box of half-extent 0.5) that meshes and solves in a moment.
fail=0
check() { # description, expected, actual
  if [ "$2" != "$3" ]; then echo "FAIL: $1"; echo "  expected: $2"; echo "  actual:   $3"; fail=1; fi
}
small_device() { # the device, up to and including MeshSolve
  cat <<'EOS'
AddMaterial("Air", 1, [0,0,0], [0,0,0], [0,0,0]);
AddMaterial("Magnet", 1, [0,0,0], [0,0,1], [1,0,0]);
SetGlobal("MESH_SIZE", [0.5,0.5,0.5]);
SetGlobal("MESH_VOLUME_BOUND", 0.001);
SetGlobal("MESH_ANGLE_RATIO", 2);
CreateQuad(1, [-0.1,-0.1,-0.1], [0.1,-0.1,-0.1], [-0.1,0.1,-0.1], [0.1,0.1,-0.1],
              [-0.1,-0.1,0.1], [0.1,-0.1,0.1], [-0.1,0.1,0.1], [0.1,0.1,0.1], 1);
MeshBuild();
MeshSolve();
EOS
}
