! MODEL names stored equations and keeps them as a MODEL object; the model becomes the
! current one (MODNAME) when the command succeeds.
SET DATE 2020:6:1;
SET EQUATION AUTOFIT NO;
EQUATION CONS C = P, W;
EQUATION INV I = P, K FROM 1 TO 1;
EQUATION WAGE W = X, A;
EQUATION <CONSTANT NO> PROF P = (X - T - W);
! Patterns take every equation they match, in index order; a name met twice counts once.
MODEL <AUTO NO> KLEIN 'Small Klein' = CONS, W*, I*, CONS, P*;
DISPLAY KLEIN;
QUERY MODEL;
! The compiled model file of the new model goes with the old equations.
MODEL <AUTO NO VERSION V2> KLEIN 'Second version' = PROF;
DISPLAY KLEIN.V2;
! VERSION held for that command only.
QUERY MODEL VERSION;
! Failures keep the current model as it was.
MODEL <AUTO NO> BAD = CONS, NOSUCH;
MODEL <AUTO NO> BAD CONS;
MODEL <AUTO NO> BAD = ;
MODEL <AUTO NO> BAD = ZZ*;
MODEL <MODNAME KLEIN> BAD = CONS;
QUERY MODEL MODNAME;
! MODNAME is SET's to change; a blank name takes the session's version.
SET MODEL MODNAME KLEIN.V2;
QUERY MODEL MODNAME;
SET MODEL MODNAME NULL;
QUERY MODEL MODNAME;
! COMPILE without a current model.
COMPILE;
! The solution and add-factor versions must differ.
SET SOLVE SOLUTION ADD;
SET SOLVE ADDFACTO SOL;
SET SOLVE SOLUTION SIM ADDFACTO ADJ CHAT NONE;
QUERY SOLVE SOLUTION;
QUERY SOLVE ADDFACTO;
QUERY SOLVE CHAT;
! DUMP writes the equations and the models as commands; a fresh session that obeys them has
! the same models again.
DUMP EQUATION * eqs;
DUMP MODEL KLEIN, KLEIN.V2 mods;
SYSTEM 'cat mods.CMD';
