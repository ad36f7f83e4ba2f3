unit Shout;

{$mode objfpc}{$H+}

interface

uses
  Greeting;

function Shouted(const S: string): string;

implementation

uses
  SysUtils;

function Shouted(const S: string): string;
begin
  Result := UpperCase(S) + Exclamation;
end;

end.
