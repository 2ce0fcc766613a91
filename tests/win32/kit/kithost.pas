{ kithost: the kit's Pascal unit as a host uses it. Creates the window with
  an AnsiString caption, finds it by its class, reads its caption back,
  moves it with a command, frees it. One line per step. }
program kithost;

{$mode objfpc}{$H+}
{$apptype console}

uses windows, QuarnetModule;

var
  Caption: AnsiString;
  Wnd: HWND;
  Text: array[0..255] of Char;
  R: TRect;
  M: MSG;
  Message: UINT;
begin
  Caption := 'Pascal ';
  Caption := Caption + 'Galerie';
  WriteLn('create = ', ModulCreate(100, 120, 380, 500, QuarnetOSWinXP, QuarnetLanguageEnglish,
    PAnsiChar(Caption), nil, QuarnetOSAll, QuarnetHelpThumbnails));
  while PeekMessageA(@M, 0, 0, 0, PM_REMOVE) do DispatchMessageA(@M);
  Wnd := FindWindowA(QuarnetWindowClass, nil);
  if Wnd = 0 then
  begin
    WriteLn('no window of class ', QuarnetWindowClass);
    Halt(1);
  end;
  GetWindowTextA(Wnd, @Text[0], SizeOf(Text));
  WriteLn('caption ', PChar(@Text[0]));
  Message := RegisterWindowMessageA(QuarnetMessageName);
  SendMessageA(Wnd, Message, QuarnetCmdTop, 60);
  GetWindowRect(Wnd, @R);
  WriteLn('rect ', R.Left, ' ', R.Top, ' ', R.Right - R.Left, ' ', R.Bottom - R.Top);
  WriteLn('nr = ', ModulNr, ', changed = ', ModulChanged);
  WriteLn('free = ', ModulFree);
  while PeekMessageA(@M, 0, 0, 0, PM_REMOVE) do DispatchMessageA(@M);
  WriteLn('window ', IsWindow(Wnd));
end.
