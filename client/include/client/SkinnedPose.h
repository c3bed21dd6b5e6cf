// A skinned mesh (a character bound to its skeleton) stands as its skeleton poses it, as an
// animation program or game shows it: its vertices move with the bones that weigh on them.
// The node that holds such a mesh does not place it. DirectX files from 3ds Max put a quarter
// turn there that their bones undo (Testwuson.X and BCN_Epileptic.X lay on their backs), and
// glTF says outright that a skinned mesh's node is not to be applied.
#pragma once

struct aiScene;

namespace hostclient {

// Moves the vertices and normals of every mesh with bones to where the bones' nodes, as the
// file poses them, put them, expressed in the space of the node that holds the mesh (which
// still places it). A vertex no bone weighs on, a bone without its node and a weight beyond
// the mesh's vertices are left as they are; a mesh held by no node or by a node that cannot be
// undone (a scale of 0) too.
void poseSkinnedMeshes(aiScene& scene);

}  // namespace hostclient
