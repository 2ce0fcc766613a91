{ QuarnetModule: the call interface of the Thumbnails module (Quarnet.dll)
  for Pascal hosts (Free Pascal in objfpc or delphi mode, Delphi).

  The five exports, imported by name, and the registered message with its
  commands. HOST-INTERFACE.md describes every call and command.

  ModulCreate takes the register convention: arguments 1 to 3 in EAX, EDX,
  ECX, the others on the stack, removed by the module. Its strings are read
  up to the zero byte only and never changed; an AnsiString passes as
  PAnsiChar(S), nil is the empty text. }
unit QuarnetModule;

{$IFDEF FPC}{$mode objfpc}{$H+}{$ENDIF}

interface

const
  QuarnetDll = 'Quarnet.dll';

  { RegisterWindowMessageA(QuarnetMessageName) gives the message's number. }
  QuarnetMessageName = 'PendrelTools';
  { The module window's class: ModulCreate returns no handle. }
  QuarnetWindowClass = 'QuarnetForm';

  { wParam, host to module }
  QuarnetCmdClose = 0;       { end the window }
  QuarnetCmdLeft = 10;       { lParam: left edge, screen pixels; 0 is taken as 1 }
  QuarnetCmdTop = 11;        { lParam: top edge; 0 is taken as 1 }
  QuarnetCmdWidth = 12;      { lParam: outer width }
  QuarnetCmdHeight = 13;     { lParam: outer height }
  QuarnetCmdPing = 100;      { recognised, no action }
  { both ways: host to module "show yourself"; module to all when the user
    changes windows (F12), lParam 0 }
  QuarnetCmdShow = 200;
  { module to all: a gallery run (OK or ModulSaveChanges) has finished }
  QuarnetCmdApplied = 9999;
  { lParam of QuarnetCmdApplied and ModulNr's result }
  QuarnetAppliedDefaults = 1;   { Undo was used in this load }
  QuarnetAppliedSettings = 2;   { Undo never used }

  { AOSType: the running Windows version, 1 to 18; ASupportedOS: bit (n - 1)
    set when version n may be used }
  QuarnetOSWin98 = 1;
  QuarnetOSWin98A = 2;
  QuarnetOSWin98SE = 3;
  QuarnetOSWin95 = 4;
  QuarnetOSWin95A = 5;
  QuarnetOSWin95B = 6;
  QuarnetOSWin95BOSR2 = 7;
  QuarnetOSWin95BOSR21 = 8;
  QuarnetOSWin95COSR25 = 9;
  QuarnetOSWinNT = 10;
  QuarnetOSWin2000 = 11;
  QuarnetOSWinME = 12;
  QuarnetOSWinXP = 13;
  QuarnetOSLast = 18;
  QuarnetOSAll = $3FFFF;
  { ALanguage }
  QuarnetLanguageEnglish = 1;
  QuarnetLanguageGerman = 0;
  { AHelpNr }
  QuarnetHelpThumbnails = 40;

{ 1 once Undo was used in this load of the library, else 2 }
function ModulNr: LongInt; cdecl; external QuarnetDll name 'ModulNr';
{ the OK action (the gallery run); 1 when it finished, 0 without a window,
  while a run is under way, or when the run failed }
function ModulSaveChanges: LongInt; cdecl; external QuarnetDll name 'ModulSaveChanges';
{ always 0 }
function ModulChanged: LongInt; cdecl; external QuarnetDll name 'ModulChanged';
{ ends the window (during a run: when the run is over); 1, or 0 on failure }
function ModulFree: LongInt; cdecl; external QuarnetDll name 'ModulFree';
{ creates and shows the window; always 0 }
function ModulCreate(ALeft, ATop, AWidth, AHeight, AOSType, ALanguage: LongInt;
  ACaption, AHint: PAnsiChar; ASupportedOS, AHelpNr: LongInt): LongInt;
  register; external QuarnetDll name 'ModulCreate';

implementation

end.
