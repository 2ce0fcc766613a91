{ quarnethost [SCRIPT]: a Windows host for Quarnet.dll, as a host of the
  collection drives a module: it imports the five functions from the library,
  owns a top-level window that receives the "PendrelTools" broadcasts and
  carries out one command per line of SCRIPT (or of standard input).

    create LEFT TOP WIDTH HEIGHT OSTYPE LANGUAGE CAPTION HINT SUPPORTEDOS HELPNR
                      CAPTION/HINT: "text" a heap string, lit1/lit2 a literal,
                      - nil; prints "create = R", "strings kept" and whether a
                      window came
    send WPARAM LPARAM     SendMessageA to HWND_BROADCAST
    sendto WPARAM LPARAM   SendMessageA to the module window
    save | nr | changed | free    call the export, print "NAME = RESULT"
    rect              "rect LEFT TOP WIDTH HEIGHT" of the module window
    caption           "caption TEXT" (GetWindowTextA)
    visible | window | front      IsWindowVisible / IsWindow / who is in front
    windows           every top-level window of the process, one line each
    modules           "module N rect ..." for each module window still there
    hide | raise      hide the module window / bring the host's to the front
    key F12           WM_KEYDOWN to the module window
    click X Y         a left click at a client point of the module window;
                      negative values count from the right / bottom edge
    cd PATH | rmdir PATH    SetCurrentDirectoryA / RemoveDirectoryA
    clock             "clock MS CPU": milliseconds since the last clock (or
                      start), and the process's processor time (user and
                      kernel) in them
    wait MS           let messages through for MS milliseconds
    during free|close|create   arms a timer: the next time messages are let
                      through (a gallery run does after every picture),
                      ModulFree, command 0 to the module window, or a
                      ModulCreate (100 120 400 500 13 1 "Zwei" - 0x1000 1);
                      prints "during: ..."
  Every broadcast the host window receives prints "received WPARAM LPARAM";
  every message box the module shows prints "box: TEXT" and is answered
  with No where it has one, else Cancel, else OK. A line that cannot be
  carried out prints "error: ..." on standard error and makes the exit code 1. }
program quarnethost;

{$mode objfpc}{$H+}
{$apptype console}

uses windows;

function ModulNr: Integer; external 'Quarnet.dll' name 'ModulNr';
function ModulSaveChanges: Integer; external 'Quarnet.dll' name 'ModulSaveChanges';
function ModulChanged: Integer; external 'Quarnet.dll' name 'ModulChanged';
function ModulFree: Integer; external 'Quarnet.dll' name 'ModulFree';
function ModulCreate(ALeft, ATop, AWidth, AHeight, AOSType, ALanguage: Integer;
  ACaption, AHint: AnsiString; ASupportedOS, AHelpNr: Integer): Integer;
  register; external 'Quarnet.dll' name 'ModulCreate';

const
  MessageName = 'PendrelTools';
  Literal1 = 'Thumbnails (host)';
  Literal2 = 'Bilder '#228#246#252#223;   { in the ANSI code page }
  BoxTimer = 1;
  DuringTimer = 2;

var
  ToolsMessage: UINT = 0;
  HostWnd: HWND = 0;
  ModuleWnd: HWND = 0;
  Failed: Boolean = False;
  LastClock: DWORD = 0;
  LastCpu: Int64 = 0;
  DuringAction: AnsiString = '';
  AllModules: array of HWND;   { every module window a create made, oldest first }

procedure Say(const Line: AnsiString);
begin
  WriteLn(Line);
  Flush(Output);
end;

procedure Fail(const Line: AnsiString);
begin
  WriteLn(StdErr, 'error: ', Line);
  Flush(StdErr);
  Failed := True;
end;

function IntText(Value: Int64): AnsiString;
begin
  Str(Value, Result);
end;

{ user and kernel time of the process, milliseconds }
function CpuMilliseconds: Int64;
var
  Creation, Ended, Kernel, User: FILETIME;
begin
  Result := 0;
  if GetProcessTimes(GetCurrentProcess, @Creation, @Ended, @Kernel, @User) then
    Result := ((Int64(Kernel.dwHighDateTime) shl 32 or Kernel.dwLowDateTime) +
      (Int64(User.dwHighDateTime) shl 32 or User.dwLowDateTime)) div 10000;
end;

function YesNo(Value: Boolean): AnsiString;
begin
  if Value then Result := 'yes' else Result := 'no';
end;

{ Message boxes ---------------------------------------------------------- }

function ClassOf(Wnd: HWND): AnsiString;
var
  Buffer: array[0..255] of Char;
begin
  Buffer[0] := #0;
  GetClassNameA(Wnd, @Buffer[0], SizeOf(Buffer));
  Result := PChar(@Buffer[0]);
end;

function TextOf(Wnd: HWND): AnsiString;
var
  Len: Integer;
begin
  Len := GetWindowTextLengthA(Wnd);
  SetLength(Result, Len + 1);
  Len := GetWindowTextA(Wnd, PChar(Result), Len + 1);
  SetLength(Result, Len);
end;

function OneLine(const Text: AnsiString): AnsiString;
var
  I: Integer;
begin
  Result := '';
  I := 1;
  while I <= Length(Text) do
  begin
    if Text[I] = #13 then
    begin
      Result := Result + '\n';
      if (I < Length(Text)) and (Text[I + 1] = #10) then Inc(I);
    end
    else if Text[I] = #10 then Result := Result + '\n'
    else Result := Result + Text[I];
    Inc(I);
  end;
end;

var
  BoxText: AnsiString;

function FindBoxText(Wnd: HWND; Param: LPARAM): BOOL; stdcall;
begin
  { The box's own text is the static control with text; its icon has none. }
  if (BoxText = '') and (ClassOf(Wnd) = 'Static') then BoxText := TextOf(Wnd);
  Result := True;
end;

function AnswerBox(Wnd: HWND; Param: LPARAM): BOOL; stdcall;
var
  Button: Integer;
begin
  Result := True;
  if (ClassOf(Wnd) <> '#32770') or not IsWindowVisible(Wnd) then Exit;
  BoxText := '';
  EnumChildWindows(Wnd, @FindBoxText, 0);
  Say('box: ' + OneLine(BoxText));
  if GetDlgItem(Wnd, IDNO) <> 0 then Button := IDNO
  else if GetDlgItem(Wnd, IDCANCEL) <> 0 then Button := IDCANCEL
  else Button := IDOK;
  PostMessageA(Wnd, WM_COMMAND, Button, 0);
end;

procedure AnswerBoxes;
begin
  EnumThreadWindows(GetCurrentThreadId, @AnswerBox, 0);
end;

{ The host's window ------------------------------------------------------ }

procedure RunDuringAction;
var
  Action: AnsiString;
begin
  Action := DuringAction;
  DuringAction := '';
  if Action = 'free' then Say('during: free = ' + IntText(ModulFree))
  else if Action = 'close' then
  begin
    SendMessageA(ModuleWnd, ToolsMessage, 0, 0);
    Say('during: sent 0');
  end
  else if Action = 'create' then
  begin
    Say('during: create = ' + IntText(ModulCreate(100, 120, 400, 500, 13, 1, 'Zwei', '', $1000, 1)));
    { known to "modules" from now on }
    SetLength(AllModules, Length(AllModules) + 1);
    AllModules[High(AllModules)] := FindWindowA('QuarnetForm', 'Zwei');
  end;
end;

function HostProc(Wnd: HWND; Msg: UINT; WP: WPARAM; LP: LPARAM): LRESULT; stdcall;
begin
  if (Msg = WM_TIMER) and (WP = DuringTimer) then
  begin
    KillTimer(Wnd, DuringTimer);
    RunDuringAction;
    Result := 0;
    Exit;
  end;
  if (ToolsMessage <> 0) and (Msg = ToolsMessage) then
  begin
    Say('received ' + IntText(Int64(WP)) + ' ' + IntText(Int64(LP)));
    Result := 0;
    Exit;
  end;
  if (Msg = WM_TIMER) and (WP = BoxTimer) then
  begin
    AnswerBoxes;
    Result := 0;
    Exit;
  end;
  Result := DefWindowProcA(Wnd, Msg, WP, LP);
end;

procedure MakeHostWindow;
var
  WC: WNDCLASSA;
begin
  FillChar(WC, SizeOf(WC), 0);
  WC.lpfnWndProc := @HostProc;
  WC.hInstance := HInstance;
  WC.lpszClassName := 'QuarnetPascalHost';
  RegisterClassA(@WC);
  HostWnd := CreateWindowExA(0, 'QuarnetPascalHost', 'Malvoro 2000', WS_OVERLAPPEDWINDOW or WS_VISIBLE,
    0, 0, 320, 200, 0, 0, HInstance, nil);
  { A box shows inside a call into the module; its modal loop runs this timer. }
  SetTimer(HostWnd, BoxTimer, 40, nil);
end;

procedure Pump(Milliseconds: DWORD);
var
  M: MSG;
  Start: DWORD;
begin
  Start := GetTickCount;
  repeat
    while PeekMessageA(@M, 0, 0, 0, PM_REMOVE) do
    begin
      TranslateMessage(@M);
      DispatchMessageA(@M);
    end;
    AnswerBoxes;
    if GetTickCount - Start >= Milliseconds then Break;
    Sleep(5);
  until False;
end;

{ Finding the module's window -------------------------------------------- }

var
  Seen: array of HWND;
  Found: HWND;

function IsOurs(Wnd: HWND): Boolean;
var
  Pid: DWORD;
begin
  GetWindowThreadProcessId(Wnd, @Pid);
  Result := Pid = GetCurrentProcessId;
end;

function CollectWindow(Wnd: HWND; Param: LPARAM): BOOL; stdcall;
begin
  if IsOurs(Wnd) then
  begin
    SetLength(Seen, Length(Seen) + 1);
    Seen[High(Seen)] := Wnd;
  end;
  Result := True;
end;

{ The module's window is the new top-level window with a caption, visible
  if there is one: a library may also keep hidden helper windows. }
function FindNewWindow(Wnd: HWND; Param: LPARAM): BOOL; stdcall;
var
  I: Integer;
  Kind: AnsiString;
begin
  Result := True;
  if (Wnd = HostWnd) or not IsOurs(Wnd) then Exit;
  Kind := ClassOf(Wnd);
  if (Kind = 'IME') or (Kind = '#32770') then Exit;
  if (GetWindowLongA(Wnd, GWL_STYLE) and WS_CAPTION) <> WS_CAPTION then Exit;
  for I := 0 to High(Seen) do
    if Seen[I] = Wnd then Exit;
  if (Found = 0) or (IsWindowVisible(Wnd) and not IsWindowVisible(Found)) then Found := Wnd;
end;

function ListWindow(Wnd: HWND; Param: LPARAM): BOOL; stdcall;
var
  R: TRect;
begin
  Result := True;
  if not IsOurs(Wnd) then Exit;
  GetWindowRect(Wnd, @R);
  Say('  ' + ClassOf(Wnd) + ' "' + TextOf(Wnd) + '" style ' + IntText(GetWindowLongA(Wnd, GWL_STYLE) and $FFFFFFFF) +
    ' visible ' + YesNo(IsWindowVisible(Wnd)) + ' rect ' + IntText(R.Left) + ' ' + IntText(R.Top) + ' ' +
    IntText(R.Right - R.Left) + ' ' + IntText(R.Bottom - R.Top));
end;

{ Script words ----------------------------------------------------------- }

type
  TWords = array of AnsiString;

var
  Quoted: array of Boolean;

function SplitLine(const Line: AnsiString): TWords;
var
  I: Integer;
  Word: AnsiString;
  InQuote, HasWord, WasQuoted: Boolean;

  procedure Finish;
  begin
    if not HasWord then Exit;
    SetLength(Result, Length(Result) + 1);
    Result[High(Result)] := Word;
    SetLength(Quoted, Length(Result));
    Quoted[High(Quoted)] := WasQuoted;
    Word := '';
    HasWord := False;
    WasQuoted := False;
  end;

begin
  SetLength(Result, 0);
  SetLength(Quoted, 0);
  Word := '';
  InQuote := False;
  HasWord := False;
  WasQuoted := False;
  I := 1;
  while I <= Length(Line) do
  begin
    if InQuote then
    begin
      if (Line[I] = '\') and (I < Length(Line)) then
      begin
        Inc(I);
        Word := Word + Line[I];
      end
      else if Line[I] = '"' then InQuote := False
      else Word := Word + Line[I];
    end
    else if Line[I] = '"' then
    begin
      InQuote := True;
      HasWord := True;
      WasQuoted := True;
    end
    else if Line[I] in [' ', #9] then Finish
    else
    begin
      Word := Word + Line[I];
      HasWord := True;
    end;
    Inc(I);
  end;
  Finish;
end;

function Number(const Word: AnsiString; out Value: Integer): Boolean;
var
  Big: Int64;
  Code: Integer;
  Text: AnsiString;
begin
  Text := Word;
  if (Length(Text) > 2) and (Text[1] = '0') and (Text[2] in ['x', 'X']) then Text := '$' + Copy(Text, 3, MaxInt);
  Val(Text, Big, Code);
  Result := (Code = 0) and (Big >= -2147483648) and (Big <= $FFFFFFFF);
  { 0x hex values are 32-bit patterns: 0xFFFFFFFF reads as -1 }
  if Result then Value := Integer(LongWord(Big and $FFFFFFFF));
end;

{ The strings handed to ModulCreate, with their header as they were. }
type
  TStringFacts = record
    Data: Pointer;
    Ref, Len: LongInt;
    Bytes: AnsiString;
  end;

function FactsOf(const S: AnsiString): TStringFacts;
begin
  Result.Data := Pointer(S);
  Result.Ref := 0;
  Result.Len := 0;
  Result.Bytes := '';
  if Result.Data = nil then Exit;
  Result.Ref := PLongInt(PByte(Result.Data) - 8)^;
  Result.Len := PLongInt(PByte(Result.Data) - 4)^;
  SetLength(Result.Bytes, Result.Len + 1);
  Move(Result.Data^, Result.Bytes[1], Result.Len + 1);
end;

function SameFacts(const A: TStringFacts; const S: AnsiString): Boolean;
var
  B: TStringFacts;
begin
  B := FactsOf(S);
  Result := (A.Data = B.Data) and (A.Ref = B.Ref) and (A.Len = B.Len) and (A.Bytes = B.Bytes);
end;

function StringWord(const Word: AnsiString; WasQuoted: Boolean; out S: AnsiString): Boolean;
begin
  Result := True;
  if WasQuoted then
  begin
    { a heap copy with reference count 1 }
    S := Word;
    UniqueString(S);
  end
  else if Word = '-' then S := ''
  else if Word = 'lit1' then S := Literal1
  else if Word = 'lit2' then S := Literal2
  else Result := False;
end;

procedure DoCreate(const W: TWords);
var
  N: array[1..10] of Integer;
  I, R: Integer;
  Caption, Hint: AnsiString;
  CaptionFacts, HintFacts: TStringFacts;
begin
  if Length(W) <> 11 then
  begin
    Fail('usage: create LEFT TOP WIDTH HEIGHT OSTYPE LANGUAGE CAPTION HINT SUPPORTEDOS HELPNR');
    Exit;
  end;
  for I := 1 to 10 do
    if (I <> 7) and (I <> 8) and not Number(W[I], N[I]) then
    begin
      Fail('not a number: ' + W[I]);
      Exit;
    end;
  if not StringWord(W[7], Quoted[7], Caption) or not StringWord(W[8], Quoted[8], Hint) then
  begin
    Fail('a string is "text", lit1, lit2 or -');
    Exit;
  end;
  CaptionFacts := FactsOf(Caption);
  HintFacts := FactsOf(Hint);

  SetLength(Seen, 0);
  EnumWindows(@CollectWindow, 0);
  R := ModulCreate(N[1], N[2], N[3], N[4], N[5], N[6], Caption, Hint, N[9], N[10]);
  Say('create = ' + IntText(R));
  if SameFacts(CaptionFacts, Caption) and SameFacts(HintFacts, Hint) then Say('strings kept')
  else Say('strings changed');
  Pump(50);
  Found := 0;
  EnumWindows(@FindNewWindow, 0);
  if Found <> 0 then
  begin
    ModuleWnd := Found;
    SetLength(AllModules, Length(AllModules) + 1);
    AllModules[High(AllModules)] := Found;
  end;
  Say('window ' + YesNo(Found <> 0));
end;

function NeedWindow: Boolean;
begin
  Result := (ModuleWnd <> 0) and IsWindow(ModuleWnd);
  if not Result then Fail('no module window');
end;

procedure Execute(const Line: AnsiString);
var
  W: TWords;
  C: AnsiString;
  A, B, R: Integer;
  Rect: TRect;
  Front: HWND;
  Count: Integer;
  Now: DWORD;
begin
  W := SplitLine(Line);
  if (Length(W) = 0) or ((not Quoted[0]) and (W[0][1] = '#')) then Exit;
  C := W[0];
  Count := Length(W);
  if C = 'create' then DoCreate(W)
  else if ((C = 'send') or (C = 'sendto')) and (Count = 3) then
  begin
    if not Number(W[1], A) or not Number(W[2], B) then begin Fail('not a number'); Exit; end;
    if C = 'send' then SendMessageA(HWND_BROADCAST, ToolsMessage, WPARAM(LongWord(A)), LPARAM(B))
    else if NeedWindow then SendMessageA(ModuleWnd, ToolsMessage, WPARAM(LongWord(A)), LPARAM(B));
    Pump(30);
  end
  else if ((C = 'save') or (C = 'nr') or (C = 'changed') or (C = 'free')) and (Count = 1) then
  begin
    if C = 'save' then R := ModulSaveChanges
    else if C = 'nr' then R := ModulNr
    else if C = 'changed' then R := ModulChanged
    else R := ModulFree;
    Pump(30);
    Say(C + ' = ' + IntText(R));
  end
  else if (C = 'rect') and (Count = 1) then
  begin
    if not NeedWindow then Exit;
    GetWindowRect(ModuleWnd, @Rect);
    Say('rect ' + IntText(Rect.Left) + ' ' + IntText(Rect.Top) + ' ' + IntText(Rect.Right - Rect.Left) + ' ' +
      IntText(Rect.Bottom - Rect.Top));
  end
  else if (C = 'caption') and (Count = 1) then
  begin
    if NeedWindow then Say('caption ' + TextOf(ModuleWnd));
  end
  else if (C = 'visible') and (Count = 1) then
  begin
    if NeedWindow then Say('visible ' + YesNo(IsWindowVisible(ModuleWnd)));
  end
  else if (C = 'modules') and (Count = 1) then
  begin
    { the module windows that still exist, oldest first }
    for A := 0 to High(AllModules) do
      if IsWindow(AllModules[A]) then
      begin
        GetWindowRect(AllModules[A], @Rect);
        Say('module ' + IntText(A + 1) + ' rect ' + IntText(Rect.Left) + ' ' + IntText(Rect.Top) + ' ' +
          IntText(Rect.Right - Rect.Left) + ' ' + IntText(Rect.Bottom - Rect.Top));
      end;
  end
  else if (C = 'windows') and (Count = 1) then
    EnumWindows(@ListWindow, 0)
  else if (C = 'window') and (Count = 1) then
    Say('window ' + YesNo((ModuleWnd <> 0) and IsWindow(ModuleWnd)))
  else if (C = 'front') and (Count = 1) then
  begin
    Front := GetForegroundWindow;
    if (Front = ModuleWnd) and (Front <> 0) then Say('front module')
    else if Front = HostWnd then Say('front host')
    else if Front = 0 then Say('front none')
    else Say('front other');
  end
  else if (C = 'hide') and (Count = 1) then
  begin
    if NeedWindow then ShowWindow(ModuleWnd, SW_HIDE);
    Pump(20);
  end
  else if (C = 'raise') and (Count = 1) then
  begin
    SetForegroundWindow(HostWnd);
    Pump(20);
  end
  else if (C = 'key') and (Count = 2) and (W[1] = 'F12') then
  begin
    if NeedWindow then SendMessageA(ModuleWnd, WM_KEYDOWN, VK_F12, 1);
    Pump(30);
  end
  else if (C = 'click') and (Count = 3) then
  begin
    if not Number(W[1], A) or not Number(W[2], B) then begin Fail('not a number'); Exit; end;
    if not NeedWindow then Exit;
    GetClientRect(ModuleWnd, @Rect);
    if A < 0 then A := Rect.Right + A;
    if B < 0 then B := Rect.Bottom + B;
    SendMessageA(ModuleWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(A, B));
    SendMessageA(ModuleWnd, WM_LBUTTONUP, 0, MAKELONG(A, B));
    Pump(30);
  end
  else if (C = 'cd') and (Count = 2) then
  begin
    if not SetCurrentDirectoryA(PChar(W[1])) then Fail('cannot enter ' + W[1]);
  end
  else if (C = 'rmdir') and (Count = 2) then
  begin
    if not RemoveDirectoryA(PChar(W[1])) then Fail('cannot remove ' + W[1]);
  end
  else if (C = 'clock') and (Count = 1) then
  begin
    Now := GetTickCount;
    Say('clock ' + IntText(Now - LastClock) + ' ' + IntText(CpuMilliseconds - LastCpu));
    LastClock := Now;
    LastCpu := CpuMilliseconds;
  end
  else if (C = 'during') and (Count = 2) and ((W[1] = 'free') or (W[1] = 'close') or (W[1] = 'create')) then
  begin
    DuringAction := W[1];
    SetTimer(HostWnd, DuringTimer, 1, nil);
  end
  else if (C = 'wait') and (Count = 2) then
  begin
    if Number(W[1], A) then Pump(A) else Fail('not a number');
  end
  else Fail('unknown command: ' + Line);
end;

var
  Script: Text;
  Line: AnsiString;
begin
  LastClock := GetTickCount;
  LastCpu := CpuMilliseconds;
  ToolsMessage := RegisterWindowMessageA(MessageName);
  MakeHostWindow;
  if ParamCount >= 1 then
  begin
    Assign(Script, ParamStr(1));
    {$I-} Reset(Script); {$I+}
    if IOResult <> 0 then
    begin
      WriteLn(StdErr, 'error: cannot open script ', ParamStr(1));
      Halt(2);
    end;
  end
  else
  begin
    Assign(Script, '');
    Reset(Script);
  end;
  while not Eof(Script) do
  begin
    ReadLn(Script, Line);
    if (Length(Line) > 0) and (Line[Length(Line)] = #13) then SetLength(Line, Length(Line) - 1);
    Execute(Line);
  end;
  Close(Script);
  { as a host does before it unloads the library }
  if (ModuleWnd <> 0) and IsWindow(ModuleWnd) then ModulFree;
  KillTimer(HostWnd, BoxTimer);
  DestroyWindow(HostWnd);
  if Failed then Halt(1);
end.
